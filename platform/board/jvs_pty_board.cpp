// The simulated JVS I/O board on a pseudo-terminal (see jvs_pty_board.h).
#include "platform/board/jvs_pty_board.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/board/jvs_serial.h"
#include "platform/board/jvs_simbus.h"
#include "platform/board/sim_drive_board.h"

namespace {

using Clock = std::chrono::steady_clock;

// Goes on after partial writes until all `n` bytes are taken. A full line or an interrupted call
// leads to a wait of up to 100 ms and another try; other errors give false.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd pf{fd, POLLOUT, 0};
    if (poll(&pf, 1, 100) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool IsReset(const std::vector<uint8_t>& pkt) {
  // Neither the broadcast node nor the reset's two bytes are escaped on the wire.
  return pkt.size() >= 5 && pkt[1] == 0xFF && pkt[3] == 0xF0 && pkt[4] == 0xD9;
}

}  // namespace

SimJvsPtyBoard::SimJvsPtyBoard(std::string link, SIM_JVS_PTY_OPTIONS options)
    : link_(std::move(link)), options_(options) {}

// The thread must be joined before the members go, as destroying a joinable std::thread ends the
// program.
SimJvsPtyBoard::~SimJvsPtyBoard() { Stop(); }

bool SimJvsPtyBoard::Start() {
  Stop();
  std::string slave;
  master_ = simPtyOpen(&slave);
  if (master_ < 0) return false;
  // The board keeps the slave side open itself, so the master does not report a hang-up while the
  // game has the line closed.
  slave_ = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) {
    Stop();
    return false;
  }
  cfmakeraw(&t);  // no echo or line editing before the game sets the line up itself
  tcsetattr(slave_, TCSANOW, &t);
  // symlink() fails on an existing name, so the link is made under a spare name and renamed over
  // the old one. `link_` is thus replaced in one step.
  const std::string fresh = link_ + ".new";
  unlink(fresh.c_str());
  if (symlink(slave.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link_.c_str()) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    simJvsBoardInit(&board_, "RACER PC;SIMULATED I/O BOARD ON A SERIAL LINE;Ver1.00;JVS");
  }
  packets_ = dropped_ = answered_ = 0;
  delayMs_ = options_.answerDelayMs;
  silent_ = false;
  {
    std::lock_guard<std::mutex> hold(holdLock_);
    held_ = stopping_ = false;
  }
  // Started last, once the descriptors, the board record and the flags it uses are set.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void SimJvsPtyBoard::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(holdLock_);
      // Set under the lock so that WaitUntilLetGo cannot miss it between testing its condition and
      // going to sleep.
      stopping_ = true;
    }
    letGo_.notify_all();
    // The thread may be waiting in poll() instead of on `letGo_`, so it is woken through the pipe
    // too. The descriptors are closed only after the join, when it no longer uses them.
    const char c = 0;
    if (write(wake_[1], &c, 1) < 0) {
      // One byte always fits the empty pipe.
    }
    thread_.join();
  }
  for (int* fd : {&wake_[0], &wake_[1], &master_, &slave_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void SimJvsPtyBoard::Hold(bool hold) {
  {
    std::lock_guard<std::mutex> lock(holdLock_);
    held_ = hold;
  }
  letGo_.notify_all();
}

bool SimJvsPtyBoard::WaitUntilLetGo() {
  std::unique_lock<std::mutex> lock(holdLock_);
  letGo_.wait(lock, [this] { return !held_ || stopping_; });
  // False also when nothing is held but the board is stopping, which makes Serve drop the answer
  // and end.
  return !stopping_;
}

void SimJvsPtyBoard::WithBoard(const std::function<void(SIM_JVS_BOARD*)>& fn) {
  std::lock_guard<std::mutex> hold(lock_);
  // Runs with `lock_` held, so `fn` must not call WithBoard again, and Serve cannot answer a
  // request until it returns.
  fn(&board_);
}

void SimJvsPtyBoard::Serve() {
  std::vector<uint8_t> buf;
  Clock::time_point deafUntil = Clock::now();
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    uint8_t tmp[256];
    const ssize_t got = read(master_, tmp, sizeof tmp);
    if (got <= 0) continue;
    // Bytes are still read during the quiet time, so they are lost and not found waiting
    // afterwards.
    if (Clock::now() < deafUntil) {
      dropped_ += static_cast<int>(got);
      continue;
    }
    // One read may bring part of a packet or several; an unfinished one stays in `buf` for the
    // next read.
    buf.insert(buf.end(), tmp, tmp + got);
    size_t start, end;
    uint8_t node;
    while (simJvsFindPacket(buf, &start, &end, &node)) {
      const std::vector<uint8_t> pkt(buf.begin() + start, buf.begin() + end);
      // Also removes any bytes in front of the packet, which is why `pkt` is copied first.
      buf.erase(buf.begin(), buf.begin() + end);
      ++packets_;
      if (options_.echo && !WriteAll(master_, pkt.data(), pkt.size())) return;
      uint8_t ans[256];
      int n;
      {
        std::lock_guard<std::mutex> hold(lock_);
        SIM_JVS_BOARD* chain[1] = {&board_};
        n = simJvsChainUpdate(chain, 1, pkt.data(), static_cast<uint32_t>(pkt.size()), ans, sizeof ans);
      }
      if (IsReset(pkt)) {
        // Re-initialising: what came in with the reset is lost, and so is what follows it soon.
        deafUntil = Clock::now() + std::chrono::milliseconds(options_.resetQuietMs);
        dropped_ += static_cast<int>(buf.size());
        buf.clear();
        break;
      }
      // A silent board has still carried out the request; only its answer is withheld.
      if (n <= 0 || silent_) continue;
      if (node != 0xFF) ++answered_;
      // `lock_` is already released here, so WithBoard can get at the board during the delay or a
      // hold.
      if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
      if (!WaitUntilLetGo() || !WriteAll(master_, ans, static_cast<size_t>(n))) return;
    }
  }
}

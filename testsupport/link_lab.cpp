/*
 * Prepares one transport context per cabinet, steps their start-ups in turn on the calling thread,
 * and then sends and waits for frames of play. The context, state, failure and frame vectors run
 * parallel to the cabinet list, so one index names the same cabinet in each. StartUp advances the
 * lab's frame count and SendAll the separate play frame number. The destructor stops each context.
 */
#include "testsupport/link_lab.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace testsupport {

uint16_t FreeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  // sin_port stays 0, so bind lets the kernel pick the port and getsockname reads it back. The
  // socket is closed before returning, so the caller can bind the port but holds no reservation on
  // it. A failed call gives 0.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) close(s);
  return port;
}

uint32_t LinkPortField(uint16_t port) { return nlCbPortField(port); }

__nlcbstat__ LinkStatusFor(const LinkCabinet& cab, uint16_t port) {
  __nlcbstat__ s{};
  s.transmode = cab.node_id == 0 ? 0 : 1;
  s.totalnode = cab.total_nodes;
  s.nodeID = cab.node_id;
  s.nodesize = 1248;
  s.port = LinkPortField(port);
  s.gameID = cab.game_id;
  s.version = cab.version;
  std::snprintf(s.IP, sizeof s.IP, "127.0.0.%d", cab.address);
  std::snprintf(s.SubnetMask, sizeof s.SubnetMask, "%s", cab.mask.c_str());
  s.group = cab.group;
  return s;
}

std::vector<LinkCabinet> LinkLab::Cabinets(int n) {
  std::vector<LinkCabinet> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[i].address = i + 1;
    v[i].node_id = i;
    v[i].total_nodes = n;
  }
  return v;
}

LinkLab::LinkLab(std::vector<LinkCabinet> cabinets, uint16_t port)
    : cabinets_(std::move(cabinets)), port_(port) {
  for (const LinkCabinet& cab : cabinets_) {
    ctx_.push_back(std::make_unique<NlCbContext>());
    NlCbContext& c = *ctx_.back();
    nlCbInit(c);
    __nlcbstat__ s = LinkStatusFor(cab, port_);
    nlCbPrepare(c, &s);
  }
  state_.assign(ctx_.size(), NLCB_ILM_INITB);
  failed_.assign(ctx_.size(), false);
  fail_frame_.assign(ctx_.size(), -1);
  up_frame_.assign(ctx_.size(), -1);
}

LinkLab::~LinkLab() {
  for (auto& c : ctx_) nlCbStop(*c);
}

bool LinkLab::StartUp(int max_frames) {
  for (int f = 0; f < max_frames; ++f) {
    bool running = false;
    for (size_t i = 0; i < ctx_.size(); ++i) {
      // A cabinet that failed or finished is not stepped again, so its recorded frame keeps the
      // first outcome.
      if (failed_[i] || state_[i] == NLCB_ILM_END) continue;
      running = true;
      // A cabinet still waiting for its start_frame already counts as running; otherwise the loop
      // could end before its turn came.
      if (frames_ < cabinets_[i].start_frame) continue;
      if (!nlCbInitLoop(*ctx_[i], &state_[i])) {
        failed_[i] = true;
        fail_frame_[i] = frames_;
      } else if (state_[i] == NLCB_ILM_END) {
        up_frame_[i] = frames_;
      }
    }
    // The count carries on across calls, so start_frame and the recorded frames are measured from
    // the lab's creation, not from this call.
    ++frames_;
    if (!running) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (size_t i = 0; i < ctx_.size(); ++i)
    if (!Up(i)) return false;
  return true;
}

void LinkLab::SendAll(int silent) {
  // Counted up before sending, so the first frame of play is number 1. Calling Send directly
  // repeats the current number.
  ++play_frame_;
  for (size_t i = 0; i < ctx_.size(); ++i)
    if (static_cast<int>(i) != silent) Send(i);
}

void LinkLab::Send(size_t i) {
  uint8_t* tx = nlCbpTx(*ctx_[i]);
  // Node id in bytes 0 to 3 and frame number in bytes 4 to 7, both in host byte order.
  std::memcpy(tx, &cabinets_[i].node_id, 4);
  std::memcpy(tx + 4, &play_frame_, 4);
  nlCbSyncTx(*ctx_[i]);
}

void LinkLab::WaitAll(int32_t ms) {
  for (auto& c : ctx_) nlCbSyncRx(*c, ms);
}

}  // namespace testsupport

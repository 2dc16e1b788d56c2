// Two to four link transport contexts in one test process, cabinet n on 127.0.0.(n + 1) with mask
// 255.0.0.0 on a free UDP port of its own: their start-ups are stepped frame by frame, then frames of
// play are sent and waited for.
//
//   LinkLab lab(LinkLab::Cabinets(3));
//   ASSERT_TRUE(lab.StartUp(2000));     // every cabinet reached NLCB_ILM_END
//   lab.SendAll();  lab.WaitAll(2);     // one frame of play
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/nlcb.h"
#include "testsupport/link_setup_writer.h"

namespace testsupport {

struct LinkCabinet {
  int address = 1;  // 127.0.0.address
  int32_t node_id = 0;
  int32_t total_nodes = 2;
  uint32_t group = 0;
  uint32_t game_id = LinkGameId("TWNQ");
  uint32_t version = 3;
  std::string mask = "255.0.0.0";
  int start_frame = 0;  // lab frame at which its start-up begins
};

// A UDP port nothing on this machine is bound to right now.
uint16_t FreeUdpPort();
// The status record's port field for a port (its two low bytes swapped).
uint32_t LinkPortField(uint16_t port);

class LinkLab {
 public:
  explicit LinkLab(std::vector<LinkCabinet> cabinets, uint16_t port = FreeUdpPort());
  ~LinkLab();
  LinkLab(const LinkLab&) = delete;
  LinkLab& operator=(const LinkLab&) = delete;

  // n cabinets of one group, nodes 0 to n - 1 on 127.0.0.1 to 127.0.0.n.
  static std::vector<LinkCabinet> Cabinets(int n);

  // Steps every running start-up once a frame, a millisecond apart, until each reached
  // NLCB_ILM_END or failed, for at most max_frames; true when all reached NLCB_ILM_END.
  bool StartUp(int max_frames);
  bool Up(size_t i) const { return state_[i] == NLCB_ILM_END && !failed_[i]; }
  bool Failed(size_t i) const { return failed_[i]; }
  int FailFrame(size_t i) const { return fail_frame_[i]; }  // lab frame of the failure, or -1
  int UpFrame(size_t i) const { return up_frame_[i]; }      // lab frame of NLCB_ILM_END, or -1

  // One frame of play: every cabinet but `silent` writes its node id and the frame number into
  // its datagram and sends it; then every cabinet waits up to ms.
  void SendAll(int silent = -1);
  void Send(size_t i);  // one cabinet's datagram of the current frame
  void WaitAll(int32_t ms);

  size_t size() const { return ctx_.size(); }
  NlCbContext& operator[](size_t i) { return *ctx_[i]; }
  uint16_t port() const { return port_; }
  int frames() const { return frames_; }
  uint32_t play_frame() const { return play_frame_; }  // the frame SendAll sent last

 private:
  std::vector<LinkCabinet> cabinets_;
  std::vector<std::unique_ptr<NlCbContext>> ctx_;
  std::vector<uint32_t> state_;
  std::vector<bool> failed_;
  std::vector<int> fail_frame_;
  std::vector<int> up_frame_;
  uint16_t port_;
  int frames_ = 0;
  uint32_t play_frame_ = 0;
};

// The status record a cabinet's start-up would fill.
__nlcbstat__ LinkStatusFor(const LinkCabinet& cab, uint16_t port);

}  // namespace testsupport

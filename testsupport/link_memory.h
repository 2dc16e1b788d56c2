// Two to four linked cabinets in one process over the in-memory network, their links already up
// (as after the start-up's settings agreement), each with its own mode, 24 car works and event
// states. A frame is every cabinet's LinkControlReceive, then whatever the test does, then every
// cabinet's LinkControlTrans.
//
//   testsupport::LinkMemoryLab lab(3);
//   lab.SetRace({0, 1, 2});          // one race owned by node 0, entrants in this order
//   lab.SetMode(MODE_GAME);
//   lab.Frame();                     // receive and send once
//   lab.net().fault[2].stopped = true;
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "car/car_work.h"
#include "link/link_exchange.h"

namespace testsupport {

class LinkMemoryLab {
 public:
  explicit LinkMemoryLab(int cabinets);
  ~LinkMemoryLab();
  LinkMemoryLab(const LinkMemoryLab&) = delete;
  LinkMemoryLab& operator=(const LinkMemoryLab&) = delete;

  int size() const { return int(ctx_.size()); }
  LinkContext& operator[](int i) { return *ctx_[size_t(i)]; }
  NlCbMemoryNet& net() { return net_; }
  // Cabinet i's car work of event ev (9 to 32).
  tagEVWORK_CAR& Car(int i, int32_t ev) { return cars_[size_t(i)][size_t(ev - 9)]; }

  // Every cabinet in one race owned by entrants[0]'s node, with these entrants in entry order.
  void SetRace(const std::vector<uint8_t>& entrants);
  void SetMode(int32_t mode);

  void ReceiveAll();
  void TransAll();
  void Frame(int frames = 1);

 private:
  NlCbMemoryNet net_;
  std::vector<std::unique_ptr<LinkContext>> ctx_;
  std::vector<std::unique_ptr<tagEVWORK_CAR[]>> cars_;
};

// Hands a cabinet's transport one datagram as its receive side takes one off the network, from the
// source address `src` (host order) whoever sent it: a stray or replayed set-up record from any
// address of the subnet, at whatever frame the test calls this. The transport's own checks decide
// what becomes of it, as for a datagram of the in-memory network's members.
void DeliverDatagram(NlCbContext& to, const std::vector<uint8_t>& datagram, uint32_t src);

}  // namespace testsupport

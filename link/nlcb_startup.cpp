// Link transport: the start-up, one step a frame, and the handshake rounds of master and slaves.
//
//  1. record helpers
//  2. the master's round
//  3. the slave's round
//  4. the start-up steps
#include <arpa/inet.h>

#include <cstring>

#include "link/nlcb.h"
#include "link/nlcb_internal.h"

namespace {

enum class Round { kGoing, kDone, kFailed };

// ---- 1. record helpers ------------------------------------------------------------------------

bool ChecksumGood(const nlcb_setup_t& r) {
  nlcb_setup_t copy = r;
  copy.checksum = 0;
  return nlcb::CalcCheckSum(&copy, sizeof copy) == r.checksum;
}

// A peer's record from its slot; false when the checksum fails.
bool PeerRecord(NlCbContext& c, int node, nlcb_setup_t* out) {
  std::memcpy(out, nlCbpRx(c, node), sizeof *out);
  return ChecksumGood(*out);
}

// This round's own address table against another's, in the first totalnode entries.
bool SameAddressTable(const NlCbContext& c, const uint32_t (&table)[4]) {
  for (int32_t i = 0; i < c.rec.stat.totalnode && i < 4; ++i)
    if (table[i] != c.rec.ip_tbl[i]) return false;
  return true;
}

// The own record, stamped with its checksum, as this frame's datagram: the record and zeros.
void SendRecord(NlCbContext& c) {
  c.rec.checksum = 0;
  c.rec.checksum = nlcb::CalcCheckSum(&c.rec, sizeof c.rec);
  std::memset(c.tx, 0, sizeof c.tx);
  std::memcpy(c.tx, &c.rec, sizeof c.rec);
  nlCbSync(c);
}

// The learned addresses become the table that picks slots once the link is up: the table of this
// round, which the others' records were found to agree with, not whatever the receive thread has
// learned since.
void TakeLearnedAddresses(NlCbContext& c) {
  std::lock_guard<std::mutex> g(c.lock);
  std::memcpy(c.nlcb_IP_tbl, c.rec.ip_tbl, sizeof c.nlcb_IP_tbl);
  for (int i = 0; i < 4; ++i) {
    in_addr a{c.nlcb_IP_tbl[i]};
    inet_ntop(AF_INET, &a, c.nlcb_IP_txt[i], sizeof c.nlcb_IP_txt[i]);
  }
}

// ---- 2. the master's round --------------------------------------------------------------------

void MasterOnPhase(NlCbContext& c, int node, const nlcb_setup_t& peer) {
  uint16_t& ack = c.rec.ack[node];
  switch (peer.phase) {
    case 0:
      if (peer.stat.gameID != c.rec.stat.gameID || peer.stat.version != c.rec.stat.version) {
        if (peer.stat.gameID != c.rec.stat.gameID) c.rec.stat.cts |= kNlCbCtsGameId;
        if (peer.stat.version != c.rec.stat.version) c.rec.stat.cts |= kNlCbCtsVersion;
        ack |= kNlCbAckRefused;
        ++c.errors;
      } else {
        c.rec.stat.cts = 0;
        ack |= kNlCbAckPhase0;
      }
      break;
    case 1: {
      bool all = true;
      for (int32_t n = 1; n < c.rec.stat.totalnode; ++n) all = all && (c.rec.ack[n] & kNlCbAckPhase0);
      if (all && !c.master_ack) {
        c.master_ack = 1;
        c.sync_time = c.frame + kNlCbSyncDelay;
      }
      if (c.master_ack) ack |= kNlCbAckPhase1;
      break;
    }
    case 2:
      // Only an acknowledged master has a sync time to hand on. A master started again hears the
      // phase 2 of a slave that its former self brought there; the slave starts its phases again
      // on the record that no longer acknowledges its phase 0.
      if (!c.master_ack) break;
      c.rec.hs_timer = c.frame + 1;
      c.rec.sync_time[node - 1] = c.sync_time;
      ack |= kNlCbAckPhase2;
      break;
    case 3:
      ack |= kNlCbAckPhase3;
      break;
    default:
      break;  // a phase no slave sends
  }
}

Round MasterRound(NlCbContext& c) {
  bool tables_agree = true;
  for (int32_t node = 1; node < c.rec.stat.totalnode; ++node) {
    nlcb_setup_t peer;
    if (!PeerRecord(c, node, &peer)) continue;
    if (!SameAddressTable(c, peer.ip_tbl)) {
      tables_agree = false;
      break;
    }
    MasterOnPhase(c, node, peer);
  }
  SendRecord(c);
  if (c.errors > kNlCbMaxErrors) return Round::kFailed;
  if (tables_agree && c.master_ack && c.frame >= c.sync_time) return Round::kDone;
  return Round::kGoing;
}

// ---- 3. the slave's round ---------------------------------------------------------------------

// The slave ends its handshake only on a table the master's last whole record agrees with: when
// its own changed since (an id taken by another address in its last frames, which the master may
// never hear of), it goes on until the two agree again or the start-up's time limit ends it.
Round SlaveRound(NlCbContext& c) {
  nlcb_setup_t master;
  const int32_t id = c.rec.stat.nodeID;  // checked to be 0 to 3 by nlCbPrepare
  const bool whole = PeerRecord(c, 0, &master);
  if (whole) std::memcpy(c.master_ip_tbl, master.ip_tbl, sizeof c.master_ip_tbl);
  if (whole && SameAddressTable(c, master.ip_tbl)) {
    const uint16_t ack = master.ack[id];
    if (ack & kNlCbAckRefused) return Round::kFailed;
    // A master's acknowledgements only ever grow while it runs: a record without the phase-0
    // one comes from a master that started again, which has forgotten this slave's phases and
    // holds them for ever (its own acknowledgement waits for every slave's phase 0).
    if (c.rec.phase != 0 && !(ack & kNlCbAckPhase0)) c.rec.phase = 0;
    if (c.rec.phase == 0 && (ack & kNlCbAckPhase0)) {
      c.rec.phase = 1;
    } else if (c.rec.phase == 1 && (ack & kNlCbAckPhase1)) {
      c.rec.phase = 2;
    } else if (c.rec.phase == 2 && (ack & kNlCbAckPhase2)) {
      c.rec.phase = 3;
      c.sync_time = id >= 1 && id <= 3 ? master.sync_time[id - 1] : 0;
      c.frame = master.hs_timer;
    }
  }
  SendRecord(c);
  if (c.rec.phase == 3 && c.frame >= c.sync_time && SameAddressTable(c, c.master_ip_tbl)) {
    return Round::kDone;
  }
  return Round::kGoing;
}

// Both roles: this frame's own address table, then the role's round.
Round HandshakeRound(NlCbContext& c, bool master) {
  nlcb_internal::Publish(c);
  {
    std::lock_guard<std::mutex> g(c.lock);
    std::memcpy(c.rec.ip_tbl, c.recv_IP_tbl, sizeof c.rec.ip_tbl);
  }
  const Round r = master ? MasterRound(c) : SlaveRound(c);
  if (r == Round::kDone) TakeLearnedAddresses(c);
  return r;
}

// ---- 4. the start-up steps --------------------------------------------------------------------

// One step; returns false when the start-up failed.
bool Step(NlCbContext& c, uint32_t* report) {
  switch (c.ilm.load()) {
    case NLCB_ILM_INITB: {
      std::lock_guard<std::mutex> g(c.lock);
      std::memset(c.recv_IP_tbl, 0, sizeof c.recv_IP_tbl);
      std::memset(c.master_ip_tbl, 0, sizeof c.master_ip_tbl);
      std::memset(c.claim_from, 0, sizeof c.claim_from);
      std::memset(c.claim_records, 0, sizeof c.claim_records);
      std::memset(c.claim_last, 0, sizeof c.claim_last);
      c.errors = c.sync_time = c.frame = c.master_ack = 0;
      c.ilm.store(NLCB_ILM_INIT);
      *report = NLCB_ILM_INITB;
      return true;
    }
    case NLCB_ILM_INIT: {
      std::lock_guard<std::mutex> g(c.lock);
      std::memset(c.rx, 0, sizeof c.rx);
      std::memset(c.rx_back, 0, sizeof c.rx_back);
      c.fresh = 0;
      std::memset(c.tx, 0, sizeof c.tx);
      c.ilm.store(NLCB_ILM_SYNC_INIT);
      *report = NLCB_ILM_INIT;
      return true;
    }
    case NLCB_ILM_SYNC_INIT:
      c.rec.rx_size = static_cast<uint32_t>(c.rec.stat.totalnode) * c.rec.stride;
      c.ilm.store(NLCB_ILM_SYNC);
      *report = NLCB_ILM_SYNC_INIT;
      return true;
    case NLCB_ILM_SYNC:
      // Without sockets the start-up goes on and ends at its time limit.
      commLink(c, c.rec.stat.port);
      c.rec.own_offset = c.rec.stride * static_cast<uint32_t>(c.rec.stat.nodeID);
      c.ilm.store(NLCB_ILM_LOOPBACK);
      *report = NLCB_ILM_SYNC;
      return true;
    case NLCB_ILM_LOOPBACK:
      c.master_ack = 0;
      c.ilm.store(c.rec.stat.transmode == 0 ? NLCB_ILM_LOOPBACK_MASTER : NLCB_ILM_LOOPBACK_SLAVE);
      *report = NLCB_ILM_LOOPBACK;
      return true;
    case NLCB_ILM_LOOPBACK_MASTER:
    case NLCB_ILM_LOOPBACK_SLAVE: {
      const Round r = HandshakeRound(c, c.ilm.load() == NLCB_ILM_LOOPBACK_MASTER);
      if (r == Round::kFailed) return false;
      if (r == Round::kDone) c.ilm.store(NLCB_ILM_END);
      *report = NLCB_ILM_LOOPBACK;
      return true;
    }
    case NLCB_ILM_END:
      c.rec.stat.transcnt = 0;
      *report = NLCB_ILM_END;
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t nlCbInitLoop(NlCbContext& c, uint32_t* state) {
  uint32_t report = NLCB_ILM_ERR;
  if (!Step(c, &report)) {
    c.ilm.store(NLCB_ILM_ERR);
    *state = NLCB_ILM_ERR;
    return 0;
  }
  *state = report;
  if (c.frame >= c.time_limit) {
    c.rec.stat.cts = kNlCbCtsTimeout;
    c.ilm.store(NLCB_ILM_ERR);
    *state = NLCB_ILM_ERR;
    return 0;
  }
  c.rec.hs_timer = c.frame++;
  return 1;
}

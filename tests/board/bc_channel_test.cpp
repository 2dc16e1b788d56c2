// The baseboard command channel against the simulated baseboard: interface choice, commands and
// their answers, injected failures, the shared-memory allocator, SRAM and the system functions.
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/board/board_fixture.h"
#include "platform/board/kbb_driver.h"

namespace {

using BcChannel = BoardTest;

// The version's first byte is the most significant: 00 15 FF FF reads as 0x0015FFFF. An upper half
// of 0x0015 or more sends through KBB_IOCTL_SEND, while 0x0014FFFF, just one below 0x00150000,
// takes the old request.
TEST_F(BcChannel, DriverVersionChoosesInterfaceByUpperHalf) {
  struct Case {
    uint8_t ver[4];
    uint32_t expect;
    bool current;
  } cases[] = {
      {{0x00, 0x15, 0x00, 0x00}, 0x00150000, true},
      {{0x00, 0x15, 0xFF, 0xFF}, 0x0015FFFF, true},
      {{0x01, 0x00, 0x00, 0x00}, 0x01000000, true},
      {{0x00, 0x14, 0xFF, 0xFF}, 0x0014FFFF, false},
  };
  for (const Case& c : cases) {
    // The version must be in place before the node is opened again. The ioctl counts are expected
    // to be exactly 0 or 1 in each round, so they must not carry over from the case before.
    PowerOff();
    std::memcpy(simBbConfig().driverVersion, c.ver, 4);
    OpenBaseboard();
    EXPECT_EQ(bcGetDriverVersion(), c.expect);
    int id = bcCmdSysInitReq();
    ASSERT_GE(id, 0);
    uint32_t ack = 0;
    EXPECT_EQ(bcWaitAck(id, &ack, 1), BC_ACK_READY);
    EXPECT_EQ(simBbIoctlCount(KBB_IOCTL_SEND), c.current ? 1 : 0) << std::hex << c.expect;
    EXPECT_EQ(simBbIoctlCount(KBB_IOCTL_OLD_SEND), c.current ? 0 : 1) << std::hex << c.expect;
  }
  // Equal upper halves pass although the lower halves differ; 0x0014 against 0x0015 fails although
  // the full numbers differ by one.
  EXPECT_TRUE(bcCheckDriverVersion(0x00150000, 0x0015FFFF));
  EXPECT_FALSE(bcCheckDriverVersion(0x0014FFFF, 0x00150000));
}

TEST_F(BcChannel, PollOnceAnswersNotYetUntilTheAnswerArrives) {
  simBbConfig().answerDelayPolls = 3;
  simBbConfig().answerDueUsec = 0;  // the polls alone count, however slow the machine
  OpenBaseboard();
  int id = bcCmdSysInitReq();
  ASSERT_GE(id, 0);
  uint32_t ack = 0xDEAD;
  // A delay of 3 gives three "not yet" polls and the answer on the fourth. The 0xDEAD marker shows
  // that a busy poll leaves the caller's ack word alone.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bcCmdSysInitRet(id, &ack), BC_ACK_BUSY);
  EXPECT_EQ(ack, 0xDEADu);
  EXPECT_EQ(bcCmdSysInitRet(id, &ack), BC_ACK_READY);
  EXPECT_EQ(ack, 1u);
  // Four polls, one log entry: polling fetches the answer and does not send the command again.
  ASSERT_EQ(simBbCommandLog().size(), 1u);
  EXPECT_EQ(simBbCommandLog()[0].code, 0x110u);
}

// A host that polls once, long after sending (a frame swapped in between), finds the answer
// there at its first poll; the poll count alone (due time 0) would still say "not yet", and a
// time delay still holds however late the poll.
TEST_F(BcChannel, DefaultAnswerIsReadyOnceItsTimeHasPassed) {
  OpenBaseboard();
  ASSERT_GT(simBbConfig().answerDelayPolls, 0u);
  const uint32_t due = simBbConfig().answerDueUsec;
  // The due time must not be zero, or the first two cases below would be the same.
  ASSERT_GT(due, 0u);
  struct Case {
    uint32_t dueUsec, delayUsec;
    int32_t first;
  } cases[] = {{due, 0, BC_ACK_READY}, {0, 0, BC_ACK_BUSY}, {due, 10000000, BC_ACK_BUSY}};
  for (const Case& c : cases) {
    simBbConfig().answerDueUsec = c.dueUsec;
    simBbConfig().answerDelayUsec = c.delayUsec;
    uint32_t ack = 0;
    const int id = bcCmdSysInitReq();
    ASSERT_GE(id, 0);
    // Sleeps 2 ms past the due time. The first case is then ready; the second has no due time and
    // still counts polls; the third waits for its own 10 second delay.
    usleep(due + 2000);
    EXPECT_EQ(bcCmdSysInitRet(id, &ack), c.first) << c.dueUsec << " " << c.delayUsec;
  }
}

TEST_F(BcChannel, BlockingFormsWaitOutNotYet) {
  simBbConfig().answerDelayPolls = 20;
  OpenBaseboard();
  uint32_t sense = 0;
  // The blocking call goes through the 20 "not yet" answers itself, so its caller sees just the
  // final status.
  EXPECT_EQ(bcCmdJvsSense(&sense), BC_ACK_READY);
  EXPECT_EQ(sense, 2u);  // no bus plugged: nothing connected
  EXPECT_EQ(bcCmdTestEther(), 1);
  // An answer that takes time rather than polls.
  simBbConfig().answerDelayPolls = 0;
  simBbConfig().answerDelayUsec = 30000;
  timeval a, b;
  amTimerGet(&a);
  EXPECT_EQ(bcCmdJvsSense(&sense), BC_ACK_READY);
  amTimerGet(&b);
  // Just a lower bound is checked, since a slow machine may take any amount longer than the 30 ms
  // delay.
  EXPECT_GE(amTimerDiffUsec(&a, &b), 30000);
}

TEST_F(BcChannel, ParametersReachTheBaseboardInOrder) {
  simBbConfig().answerDueUsec = 0;  // the first poll says "not yet" however slow the machine
  OpenBaseboard();
  const uint32_t pair[2] = {44, 55};
  // A braced list is evaluated from left to right, so the commands are sent in the order written
  // and log[0] to log[3] match ids[0] to ids[3].
  int ids[] = {
      bcCmdJvsUpdateReq(0x1000, 9, 0x1100, 256),
      bcCmdLogGetLogReq(1, 2, 3, pair, 6, 7),
      bcCmdLogPutLogReq(1, 2, 3, pair, 6),
      bcCmdDebugCommandReq(0xA, 0xB),
  };
  for (int id : ids) EXPECT_GE(id, 0);
  const auto& log = simBbCommandLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].code, 0x220u);
  // Parameter words that a command does not use are sent as zero, here the last three of seven.
  EXPECT_EQ(std::vector<uint32_t>(log[0].prm, log[0].prm + 7),
            (std::vector<uint32_t>{0x1000, 9, 0x1100, 256, 0, 0, 0}));
  // The two words behind the pointer are copied into the command at places 3 and 4, so 44 and 55
  // sit between the arguments around them.
  EXPECT_EQ(std::vector<uint32_t>(log[1].prm, log[1].prm + 7),
            (std::vector<uint32_t>{1, 2, 3, 44, 55, 6, 7}));
  EXPECT_EQ(std::vector<uint32_t>(log[2].prm, log[2].prm + 7),
            (std::vector<uint32_t>{1, 2, 3, 44, 55, 6, 0}));
  EXPECT_EQ(log[3].code, 0xF10u);
  // The debug command sends its two arguments in reverse: the second becomes word 0 and the first
  // word 1. TheCommandLogKeepsTheLatestCommandsInABoundedStore relies on this when it looks for
  // its counter in prm[1].
  EXPECT_EQ(log[3].prm[0], 0xBu);
  EXPECT_EQ(log[3].prm[1], 0xAu);
  // The length starts at 99 so that the 0 expected at the end must have been written by the call.
  uint32_t adr = 0, len = 99;
  EXPECT_EQ(bcCmdJvsUpdateRet(ids[0], &adr, &len), BC_ACK_BUSY);
  EXPECT_EQ(bcCmdJvsUpdateRet(ids[0], &adr, &len), BC_ACK_READY);
  EXPECT_EQ(adr, 0x1100u);
  EXPECT_EQ(len, 0u);
}

// The game sends commands every frame, all day: the log keeps the latest, oldest first, in a
// bounded store.
TEST_F(BcChannel, TheCommandLogKeepsTheLatestCommandsInABoundedStore) {
  OpenBaseboard();
  // More than three times the limit, so the log has to drop old entries repeatedly and not just
  // once.
  const uint32_t sent = 3 * kSimBbCommandLogMax + 5;
  for (uint32_t i = 0; i < sent; ++i) ASSERT_GE(bcCmdDebugCommandReq(i, 0), 0) << i;
  const auto& log = simBbCommandLog();
  // The log may drop several entries at a time, so its size can be anywhere from half the limit to
  // the limit.
  ASSERT_GE(log.size(), kSimBbCommandLogMax / 2);
  ASSERT_LE(log.size(), kSimBbCommandLogMax);
  EXPECT_LE(log.capacity(), kSimBbCommandLogMax);
  // The counters must run without a gap up to sent - 1. As an example, with 305 sent and 100 kept,
  // entry 0 holds 205 and entry 99 holds 304.
  for (size_t k = 0; k < log.size(); ++k) ASSERT_EQ(log[k].prm[1], sent - log.size() + k) << k;
}

TEST_F(BcChannel, InjectedStatusesReachTheCaller) {
  const int statuses[] = {BC_ACK_ERR_FIRM,   BC_ACK_ERR_FIRM_ARG,    BC_ACK_ERR_IMPREMENT,
                          BC_ACK_ERR_DRIVER, BC_ACK_ERR_DRIVER_REQ,  BC_ACK_ERR_ILLIGAL_ID,
                          BC_ACK_ERR_LIB,    BC_ACK_UNKNOWN_ERROR,   -30};
  OpenBaseboard();
  for (int status : statuses) {
    simBbFaults().forceStatus = status;
    // The count limits the injected status to one command; without it the sense command below
    // would fail as well.
    simBbFaults().forceStatusCount = 1;
    uint32_t ack = 0;
    EXPECT_EQ(bcWaitAck(bcCmdSysInitReq(), &ack, 1), status);
    uint32_t sense = 0;
    EXPECT_EQ(bcCmdJvsSense(&sense), BC_ACK_READY);  // only the one command was hit
  }
}

TEST_F(BcChannel, SendAndPollFailuresAreDriverErrors) {
  OpenBaseboard();
  simBbFaults().failSend = 1;
  int id = bcCmdSysInitReq();
  EXPECT_EQ(id, -1);
  // A failed send returns -1, and bcWaitAck turns that id into a driver error. This lets callers
  // pass the id straight on, as InjectedStatusesReachTheCaller does.
  EXPECT_EQ(bcWaitAck(id, nullptr, 0), BC_ACK_ERR_DRIVER);
  EXPECT_EQ(bcCmdTestUsb(), 0);
  simBbFaults().failSend = 0;
  id = bcCmdSysInitReq();
  // Set after the send has gone through, so it is the poll that fails here.
  simBbFaults().failPollIoctl = 1;
  EXPECT_EQ(bcWaitAck(id, nullptr, 0), BC_ACK_ERR_DRIVER);
}

TEST_F(BcChannel, SilentFirmwareTimesOutAndFreesTheChannel) {
  OpenBaseboard();
  simBbFaults().dropAnswers = 1;
  int status = 0;
  std::thread waiter([&] {
    uint32_t sense = 0;
    status = bcCmdJvsSense(&sense);
  });
  // The join also orders the thread's write to status before the read below, so a plain int is
  // enough.
  waiter.join();
  EXPECT_EQ(status, BC_ACK_ERR_DRIVER_TIMEOUT);
  simBbFaults().dropAnswers = 0;
  uint32_t sense = 0;
  // A command that gets its answer after the timeout shows that the abandoned one no longer holds
  // the channel.
  EXPECT_EQ(bcCmdJvsSense(&sense), BC_ACK_READY);
}

TEST_F(BcChannel, OldInterfaceTagsRoundTrip) {
  const uint8_t oldDriver[4] = {0x00, 0x14, 0x00, 0x00};
  std::memcpy(simBbConfig().driverVersion, oldDriver, 4);
  OpenBaseboard();
  // Code 0x1230 is sent directly and gets tag 64, from a higher range than the small tags the
  // ordinary commands get. The simulated baseboard does not implement it but still answers, with
  // BC_ACK_ERR_IMPREMENT.
  basecmd high{0x1230, {}};
  int c = bcSendBaseCommand(&high);
  int a = bcCmdSysInitReq();
  int b = bcCmdJvsSenseReq();
  EXPECT_EQ(c, 64);
  EXPECT_EQ(a, 1);  // tag 0 shares its lock bit with tag 64
  EXPECT_EQ(b, 2);
  const auto& log = simBbCommandLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].tag, 64);
  // Answers may be fetched in any order: each lands in its tag's slot.
  uint32_t sense = 0;
  // Sent as c, a, b and fetched as b, c, a, so an answer taken from the wrong slot would show as a
  // wrong value or status.
  EXPECT_EQ(bcWaitAck(b, &sense, 1), BC_ACK_READY);
  EXPECT_EQ(sense, 2u);
  EXPECT_EQ(bcWaitAck(c, nullptr, 0), BC_ACK_ERR_IMPREMENT);
  uint32_t ack = 0;
  EXPECT_EQ(bcWaitAck(a, &ack, 1), BC_ACK_READY);
  EXPECT_EQ(ack, 1u);
  // No command can hold tag 200, so the wait returns an argument error instead of polling for it.
  EXPECT_EQ(bcWaitAck(200, nullptr, 0), BC_ACK_ERR_LIB_ARG);
}

TEST_F(BcChannel, OldInterfaceRefusesWhenEveryTagIsOutInsteadOfWaiting) {
  const uint8_t oldDriver[4] = {0x00, 0x14, 0x00, 0x00};
  std::memcpy(simBbConfig().driverVersion, oldDriver, 4);
  OpenBaseboard();
  // The answers are left unfetched, which keeps tags 0 to 31 taken; the 33rd command is refused at
  // once.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(bcCmdSysInitReq(), i);
  EXPECT_EQ(bcCmdSysInitReq(), BC_ACK_ERR_LIB);
  // Fetching one answer frees its tag for the next command.
  EXPECT_EQ(bcWaitAck(5, nullptr, 0), BC_ACK_READY);
  // Tag 5 is the one free tag at this point, so it must be the one handed out again.
  EXPECT_EQ(bcCmdSysInitReq(), 5);
  simBbFaults().hostAreaBusy = 1;
  EXPECT_EQ(bcCmdSysInitReq(), BC_ACK_ERR_LIB);
}

TEST_F(BcChannel, StartFailuresLeaveTheNodeClosed) {
  simBbFaults().failOpen = 1;
  EXPECT_EQ(bcLibInit(), BC_FALSE);
  EXPECT_EQ(g_fdBb, -1);
  PowerOff();
  // When the start step fails, g_fdBb must still end up at -1, because other code takes that value
  // to mean a closed node.
  simBbFaults().failStart = 1;
  EXPECT_EQ(bcLibInit(), BC_FALSE);
  EXPECT_EQ(g_fdBb, -1);
  PowerOff();
  simBbFaults().failVersion = 1;  // version 0: the old interface
  OpenBaseboard();
  EXPECT_EQ(bcGetDriverVersion(), 0u);
}

// --- shared memory ---

TEST_F(BcChannel, ShmAllocRoundsUpToSixteenAndMerges) {
  OpenBaseboard();
  // A size is rounded up to the next multiple of 16 above it, so an exact multiple gains 16 more:
  // 0 takes 16, 16 takes 32, 256 takes 272 and 1 takes 16. The addresses below follow from these
  // sizes.
  uint32_t a = bcShmAlloc(0);
  uint32_t b = bcShmAlloc(16);
  uint32_t c = bcShmAlloc(256);
  uint32_t d = bcShmAlloc(1);
  EXPECT_EQ(a, 0x1000u);
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(c, b + 32);
  EXPECT_EQ(d, c + 272);
  EXPECT_EQ(bcShmFree(0x1234), 0);
  EXPECT_EQ(bcShmFree(0), 0);  // the terminator is not a block
  // Freeing a and c first leaves b between two free blocks, so freeing b has to merge both ways:
  // 16 + 32 + 272 = 0x140, which reaches from 0x1000 to d at 0x1140.
  EXPECT_EQ(bcShmFree(a), 1);
  EXPECT_EQ(bcShmFree(c), 1);
  EXPECT_EQ(bcShmFree(b), 1);  // middle of three: one free block from a
  const smb* first = bcShmList()->pHead;
  EXPECT_EQ(first->adr, a);
  EXPECT_EQ(first->bAlloc, 0);
  EXPECT_EQ(first->size, 16u + 32u + 272u);
  EXPECT_EQ(first->pNxt->adr, d);
  // Block d has free space on both sides, and releasing it must restore the single block of
  // 0x7F000 bytes.
  EXPECT_EQ(bcShmFree(d), 1);
  first = bcShmList()->pHead;
  EXPECT_EQ(first->size, 0x7F000u);
  EXPECT_EQ(first->pNxt, bcShmList()->pTail);
  // 0x7F000 rounds up to 0x7F010 and no longer fits. 0xFFFFFFFF would wrap to a tiny size when
  // rounded in 32 bits, and must be refused as well. 0x7EFFF rounds to exactly 0x7F000 and takes
  // everything.
  EXPECT_EQ(bcShmAlloc(0x7F000), 0u);
  EXPECT_EQ(bcShmAlloc(0xFFFFFFFF), 0u);
  EXPECT_EQ(bcShmAlloc(0x7EFFF), 0x1000u);
  EXPECT_EQ(bcShmAlloc(0), 0u);  // full
}

TEST_F(BcChannel, ShmTransfersAndSignExtension) {
  OpenBaseboard();
  uint32_t adr = bcShmAlloc(64);
  const uint8_t bytes[6] = {1, 2, 3, 4, 0xFE, 0x80};
  EXPECT_EQ(bcShmCopyTo(adr, bytes, 6), 6);
  EXPECT_EQ(std::memcmp(simBbShm() + adr, bytes, 6), 0);
  uint8_t back[6] = {};
  EXPECT_EQ(bcShmCopyFrom(back, adr, 6), 6);
  EXPECT_EQ(std::memcmp(back, bytes, 6), 0);
  // Shared memory is read low byte first, so 1, 2, 3, 4 gives 0x04030201.
  EXPECT_EQ(bcShmReadl(adr), 0x04030201u);
  // The narrow reads extend the sign: bytes FE 80 make 0x80FE, which is -32514, and the single
  // byte 0x80 makes -128.
  EXPECT_EQ(bcShmReadw(adr + 4), static_cast<int16_t>(0x80FE));
  EXPECT_EQ(bcShmReadb(adr + 5), -128);
  // The value comes first and the address second. Reading 0xBEEF back gives a negative number,
  // hence the mask in the compare.
  bcShmWritew(0xBEEF, adr + 8);
  EXPECT_EQ(bcShmReadw(adr + 8) & 0xFFFF, 0xBEEF);
}

// --- backup SRAM ---

TEST_F(BcChannel, SramRefusesUnalignedWithoutTouchingTheDriver) {
  OpenBaseboard();
  uint8_t buf[8] = {};
  int before = simBbIoctlCount(KBB_IOCTL_SRAM_WRITE) + simBbIoctlCount(KBB_IOCTL_SRAM_READ);
  // Offset and length must each be a multiple of 4. The calls break one rule at a time, and the
  // unchanged ioctl count shows that the library itself refuses them.
  EXPECT_EQ(bcSramCopyTo(2, buf, 4), -1);
  EXPECT_EQ(bcSramCopyTo(0, buf, 6), -1);
  EXPECT_EQ(bcSramCopyFrom(buf, 1, 4), -1);
  EXPECT_EQ(bcSramSet(4, 0xAA, 3), -1);
  EXPECT_EQ(simBbIoctlCount(KBB_IOCTL_SRAM_WRITE) + simBbIoctlCount(KBB_IOCTL_SRAM_READ), before);
}

TEST_F(BcChannel, SramTransferFailureIsReported) {
  OpenBaseboard();
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  simBbFaults().failSram = 1;
  EXPECT_EQ(bcSramCopyTo(0x100, buf, 8), -1);
  EXPECT_EQ(bcSramCopyFrom(buf, 0x100, 8), -1);
  EXPECT_EQ(bcSramSet(0x100, 0, 8), -1);
  simBbFaults().failSram = 0;
  // 0x3FFFC + 8 = 0x40004, four bytes beyond the 0x40000 bytes of SRAM. The fault is cleared
  // first, so this failure comes from the range.
  EXPECT_EQ(bcSramCopyTo(0x3FFFC, buf, 8), -1);  // past the end of the SRAM
  bcLibExit();
  EXPECT_EQ(bcSramCopyTo(0x100, buf, 8), -1);    // node closed
}

TEST_F(BcChannel, SramWrittenInOneRunIsReadInTheNext) {
  OpenBaseboard();
  std::vector<uint8_t> data(256);
  // Since 7 is odd, the 256 values are all different, and a shifted, swapped or repeated byte
  // would show in the compare.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  EXPECT_EQ(bcSramCopyTo(0x4000, data.data(), 256), 256);
  EXPECT_EQ(bcSramSet(0x5000, 0x5A, 16), 16);
  PowerOff();
  EXPECT_TRUE(testsupport::FileExists(root_.Path(kSimBbSramFile)));
  OpenBaseboard();
  std::vector<uint8_t> back(256);
  EXPECT_EQ(bcSramCopyFrom(back.data(), 0x4000, 256), 256);
  EXPECT_EQ(back, data);
  uint8_t fill[20] = {};
  // Reads four bytes more than were filled; the 0 at index 16 shows that bcSramSet stopped after
  // 16.
  EXPECT_EQ(bcSramCopyFrom(fill, 0x5000, 20), 20);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fill[i], 0x5A);
  EXPECT_EQ(fill[16], 0);
}

TEST_F(BcChannel, SdramTestPattern) {
  OpenBaseboard();
  EXPECT_GE(bcCmdTestSdramSetup(), 0);
  const uint8_t expect[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(simBbSram() + 64, expect, 12), 0);
  // Plays the baseboard's part by writing a result over the 00 02 from the setup. The two bytes
  // are read high byte first and signed: FF FE is 0xFFFE, or -2.
  simBbSram()[68] = 0xFF;
  simBbSram()[69] = 0xFE;
  EXPECT_EQ(bcCmdTestSdramResult(), -2);
}

// --- system functions ---

TEST_F(BcChannel, SysInfoComesBackInHostOrder) {
  OpenBaseboard();
  baseboard_sysinfo info;
  ASSERT_TRUE(bcCmdSysInfoGet(&info));
  EXPECT_EQ(std::memcmp(info.pNewAreaVer, simBbConfig().firmNewVer, 4), 0);
  EXPECT_EQ(std::memcmp(info.pNewAreaDate, simBbConfig().firmNewDate, 4), 0);
  EXPECT_EQ(std::memcmp(info.pOldAreaVer, simBbConfig().firmOldVer, 4), 0);
  EXPECT_EQ(std::memcmp(info.pOldAreaDate, simBbConfig().firmOldDate, 4), 0);
  EXPECT_EQ(info.sramSize, 0x40000);
  EXPECT_EQ(bcShmList()->pHead->bAlloc, 0);  // the block went back
  simBbFaults().forceStatus = BC_ACK_ERR_FIRM;
  EXPECT_FALSE(bcCmdSysInfoGet(&info));
}

TEST_F(BcChannel, NetworkPropertyLandsInTheSystemSector) {
  OpenBaseboard();
  network_property p{1, {192, 168, 0, 21}, {255, 255, 255, 0}, {192, 168, 0, 1}, {8, 8, 4, 4}, {1, 1, 1, 1}};
  ASSERT_TRUE(bcCmdSysNetworkPropertyWrite(&p));
  const uint8_t* sec = simBbSysSector();
  std::string line(reinterpret_cast<const char*>(sec));
  EXPECT_EQ(line.find("motfcc(0,0)host:target/config/ads827x/"), 0u);
  EXPECT_NE(line.find(" e=192.168.0.21:ffffff00 u=tamblen pw=tamblen tn=ads827x"), std::string::npos)
      << line;
  uint32_t dhcp;
  // The DHCP setting is stored as a four-byte word in host order, and the five addresses follow at
  // 0x140, four bytes each, in the order they are listed in p.
  std::memcpy(&dhcp, sec + 0x130, 4);
  EXPECT_EQ(dhcp, 1u);
  const uint8_t addrs[20] = {192, 168, 0, 21, 255, 255, 255, 0, 192, 168, 0, 1, 8, 8, 4, 4, 1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(sec + 0x140, addrs, 20), 0);

  // The flash survives a power cycle.
  PowerOff();
  OpenBaseboard();
  // Cleared first, so the fields must come from the stored sector and not from the p written
  // earlier.
  network_property back{};
  ASSERT_TRUE(bcCmdSysNetworkPropertyRead(&back));
  EXPECT_EQ(back.dhcp, 1);
  EXPECT_EQ(std::memcmp(back.pIp, p.pIp, 4), 0);
  EXPECT_EQ(std::memcmp(back.pDns2, p.pDns2, 4), 0);
}

TEST_F(BcChannel, BootLoginIsASettingAndNeverLogged) {
  OpenBaseboard();
  bcSetBootLogin("service", "s3cret");
  // Opens all log groups while stdout is captured, so a login printed under any mask bit would be
  // caught below.
  uint32_t oldMask = bcSetLogMask(0xFFFFFFFF);
  testing::internal::CaptureStdout();
  network_property p{0, {10, 0, 0, 1}, {255, 0, 0, 0}, {}, {}, {}};
  ASSERT_TRUE(bcCmdSysNetworkPropertyWrite(&p));
  std::string out = testing::internal::GetCapturedStdout();
  bcSetLogMask(oldMask);
  // The login is a setting that outlives this test, so it goes back to the value that
  // NetworkPropertyLandsInTheSystemSector expects.
  bcSetBootLogin("tamblen", "tamblen");
  std::string line(reinterpret_cast<const char*>(simBbSysSector()));
  EXPECT_NE(line.find(" e=10.0.0.1:ff000000 u=service pw=s3cret tn=ads827x"), std::string::npos) << line;
  EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

TEST_F(BcChannel, SectorWritersFailWhenReadOrFlashFails) {
  OpenBaseboard();
  const uint8_t mac[6] = {0x02, 0x00, 0x5A, 0x10, 0x20, 0x30};
  simBbFaults().forceStatus = BC_ACK_ERR_FIRM;
  // With just command 0x180 failing, the MAC write reports failure and the sector keeps the
  // address it had.
  simBbFaults().forceStatusCode = 0x180;
  EXPECT_FALSE(bcCmdSysMacWrite(mac));
  EXPECT_NE(std::memcmp(simBbSysSector() + 0x100, mac, 6), 0);
  // Command 0xF60 belongs to the reading side: its failure stops the serial writer, which needs
  // the sector's contents first, and the plain property read too.
  simBbFaults().forceStatusCode = 0xF60;
  EXPECT_FALSE(bcCmdSysProductSerialWrite("ABCD-EFG00000001"));
  // Left uninitialised on purpose for the check on dhcp below: a failed read must still clear the
  // caller's structure.
  network_property p;
  EXPECT_FALSE(bcCmdSysNetworkPropertyRead(&p));
  EXPECT_EQ(p.dhcp, 0);
  simBbFaults().forceStatus = 0;
  EXPECT_TRUE(bcCmdSysMacWrite(mac));
  EXPECT_TRUE(bcCmdSysProductSerialWrite("ABCD-EFG00000001"));
  EXPECT_EQ(std::memcmp(simBbSysSector() + 0x100, mac, 6), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(simBbSysSector() + 0x110), "ABCD-EFG00000001");
  // Every shared-memory block went back.
  EXPECT_EQ(bcShmList()->pHead->size, 0x7F000u);
}

TEST_F(BcChannel, BaseboardPropertyAndVersionTexts) {
  simBbSysSector()[0x110 + 3] = 0x85;  // a byte with bit 7 ends the serial text
  OpenBaseboard();
  baseboard_property prop;
  ASSERT_TRUE(bcCmdSysBaseboardPropertyRead(&prop));
  EXPECT_STREQ(prop.strSerial, "KRT");
  EXPECT_EQ(prop.pMac[2], 0x5A);
  char text[64];
  bcGetVersionString(prop.pVerNew, text);
  EXPECT_STREQ(text, "1.02a");
  bcGetBasefirmDateString(prop.pDateNew, text);
  EXPECT_STREQ(text, "2006/4/1");

  // The first two bytes print as hex digits, so 00 15 is 0.15, and 0.09 also gets the raw word.
  // The third byte is added as a letter when it is 0x61 (a) but not when it is 0x41. If both
  // leading bytes are zero, the last two print as decimal numbers, and a final zero is dropped
  // along with its dash.
  struct Case {
    uint8_t b[4];
    const char* text;
  } cases[] = {
      {{0x00, 0x15, 0x00, 0x00}, "0.15"},   {{0x00, 0x09, 0x00, 0x00}, "0.09 (00090000)"},
      {{0x01, 0x02, 0x61, 0x00}, "1.02a"},  {{0x00, 0x00, 0x03, 0x04}, "0.0.3-4"},
      {{0x00, 0x00, 0x03, 0x00}, "0.0.3"},  {{0x02, 0x10, 0x41, 0x00}, "2.10"},
  };
  for (const Case& c : cases) {
    bcGetVersionString(c.b, text);
    EXPECT_STREQ(text, c.text);
  }
  const uint8_t rev[4] = {0, 0, 0, 200};
  bcGetRevisionString(rev, text);
  EXPECT_STREQ(text, "200");
}

TEST_F(BcChannel, MemoryReadRefusesUnaligned) {
  OpenBaseboard();
  // The three calls break one rule each: source address, shared-memory address, then length. None
  // of them may reach the command log.
  EXPECT_EQ(bcCmdMemReadReq(0x1000, 0xFFFF0002, 16), -1);
  EXPECT_EQ(bcCmdMemReadReq(0x1002, 0xFFFF0000, 16), -1);
  EXPECT_EQ(bcCmdMemReadReq(0x1000, 0xFFFF0000, 15), -1);
  EXPECT_TRUE(simBbCommandLog().empty());
  int id = bcCmdMemReadReq(0x1000, 0xFFFF0100, 16);
  ASSERT_GE(id, 0);
  // The baseboard sees shared memory at 0xF00000, so offset 0x1000 is sent as 0xF01000.
  EXPECT_EQ(simBbCommandLog()[0].prm[0], 0xF01000u);
  int st;
  // Zero means "not yet"; an error status also ends the loop and is then caught by the compare.
  while ((st = bcCmdMemReadRet(id)) == 0) {
  }
  EXPECT_EQ(st, BC_ACK_READY);
  EXPECT_EQ(simBbShm()[0x1002], 0x5A);
}

TEST_F(BcChannel, LogLinesOnlyUnderTheMask) {
  OpenBaseboard();
  testing::internal::CaptureStdout();
  // An id of -1 fails at once without an answer to wait for, which makes it a cheap way to trigger
  // the log line. This first call runs under the default mask and must print nothing, so the
  // captured text holds one line and not two.
  bcWaitAck(-1, nullptr, 0);
  uint32_t old = bcSetLogMask(1);
  bcWaitAck(-1, nullptr, 0);
  bcSetLogMask(old);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "(BC):[bcWaitAck] ID=FFFFFFFF\n");
}

}  // namespace

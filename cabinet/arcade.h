// Board layer: the game's thin layer over the board library. Starts and stops the library's
// modules, finds the JVS nodes, loads the system-data records, runs the credit engine, and once a
// frame polls the nodes, feeds coins to the engine, carries out its events and backs up the credit
// data. All of it lives in `ArcadeContext`.
//
// Sections: records, the context, start-up and shutdown, per-frame service, helpers.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "board/am.h"

// --- records ----------------------------------------------------------------------------------
// One switch byte with its edges.
struct DIGITALSW {
  uint8_t Now;
  uint8_t Old;
  uint8_t On;   // set in Now, clear in Old
  uint8_t Off;  // set in Old, clear in Now
};

struct ANALOGSW {
  uint16_t Now;
  uint16_t Old;
  int16_t Delta;
};

struct JVS_NODE {
  uint8_t Address;  // 0 = no node
  AM_JVS_NODE_INFO NodeInfo;
  DIGITALSW System;
  DIGITALSW Digital[2][2];
  ANALOGSW Analog[8];
  bool bRequested;  // sent, answer outstanding
  timeval ReqTime;
  AM_JVS_REQ Req;
  AM_JVS_ACK Ack;
};

constexpr int kArcadeJvsNodeMax = 31;
constexpr int kArcadeJvsHistory = 600;

// --- the context ------------------------------------------------------------------------------
struct ARCADE_CONTEXT {
  int m_amLibInit;
  bool m_bBasebdAvailable;
  int m_amDipswInit;
  uint8_t m_DipswData;
  DIGITALSW m_PushswData;
  int m_amHmInit;
  int m_amEepromInit;
  int m_amJvsInit;
  int m_JvsNodeCount;
  JVS_NODE m_JvsNode[kArcadeJvsNodeMax];
  int m_JvsErrorRun;                         // consecutive failed answers
  int m_JvsErrorIndex;                       // next ring entry, 0-599
  uint32_t m_JvsErrorHistory[kArcadeJvsHistory];  // 1 failed answer, 0 good answer
  int m_amCreditInit;
  uint8_t m_JvsPrimary;    // JVS address feeding credit input 1
  uint8_t m_JvsSecondary;  // and input 2
  int m_amBackupInit;
  uint8_t m_BootInfo[64];
  AM_SYSDATAwH_STATIC m_Static;
  AM_SYSDATAwH_NETWORK_TYPE m_NetworkType;
  AM_SYSDATAwH_NETWORK m_Eth0;
  AM_SYSDATAwH_NETWORK m_Eth1;
  AM_SYSDATAwH_BACKUP m_Backup;
  AM_SYSDATAwH_CREDIT m_Credit;
  AM_SYSDATAwH_BOOTID_CRC m_BootIdCrc;
  bool m_bBackupModified;
  bool m_bEepromModified;
  bool m_bTestMode;  // poll every node, ignore coin counters
};

extern ARCADE_CONTEXT ArcadeContext;

// --- start-up and shutdown --------------------------------------------------------------------
// 0, or -1 when the library cannot start or a node cannot be identified.
int ArcadeInit();
int ArcadeExit();

// --- per-frame service ------------------------------------------------------------------------
void ArcadeServer();  // before the game step: send the prepared requests
int ArcadeIdle();     // after it: answers, next requests, credit events, credit backup
int ArcadeIsJvsError();

int JvsSendPre(int nodes);
int JvsSend(int nodes);
int JvsReceive(int nodes);
int JvsNodeReceive(JVS_NODE* node);
int JvsNodeReceiveSkip(JVS_NODE* node);
int JvsNodeSend(JVS_NODE* node);
int PushswServer(DIGITALSW* sw);

int amLibUpdateCreditJvs(JVS_NODE* node, uint8_t input);
int amLibUpdateCreditEvent();
int amLibUpdateBackup();

// --- helpers ----------------------------------------------------------------------------------
// Number of nodes polled this frame (every node in test mode, else the first two).
int ArcadePolledNodes();
// Whether node `node` (0-based) has answered an analog input request since ArcadeInit.
bool ArcadeAnalogAnswered(int node);
// The node with JVS address `address`, null when none was found.
JVS_NODE* ArcadeFindNode(uint8_t address);

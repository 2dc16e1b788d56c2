// Credit engine: coins to credits for up to four players, service credits, coin and credit
// bookkeeping, start checks, and the coin sounds and coin-counter actions the program carries out.
// Its storage formats (configuration, data, bookkeeping) are the system-data records'.
#pragma once

#include <semaphore.h>

#include <cstdint>

#include "board/am_sysdata.h"

// Declares the state and the calls of a credit engine for four players, four coin chutes and up to
// three nodes. One global, amCreditInfo, holds the configuration, data and bookkeeping records
// next to the per-node inputs and two queues of 16 entries. Inputs enter through amCreditUpdate,
// amCreditAddCoin and amCreditAddService. Sounds and event commands are handed out through
// amCreditGetSound and amCreditGetEvent. amCreditInit takes the three records by pointer, and the
// amCreditLoad functions have matching output types.
enum {
  AM_CREDIT_STATUS_OK = 0,
  AM_CREDIT_STATUS_ERR_ARG = -1,
  AM_CREDIT_STATUS_ERR_CONFIG = -2,
  AM_CREDIT_STATUS_ERR_SYS = -3,
  AM_CREDIT_STATUS_ERR_OTHERS = -99,
};
enum { AM_CREDIT_GUIDE_ZERO = 0, AM_CREDIT_GUIDE_MORE = 1, AM_CREDIT_GUIDE_ENOUGH = 2 };
enum { AM_CREDIT_BUKIND_CONFIG = 0, AM_CREDIT_BUKIND_DATA = 1, AM_CREDIT_BUKIND_BOOKKEEPING = 2 };
enum { AM_CREDIT_NODE_MASTER = 0, AM_CREDIT_NODE_PRIMARY = 1, AM_CREDIT_NODE_SECONDARY = 2 };
enum { AM_CREDIT_PLAYER1 = 0, AM_CREDIT_PLAYER2, AM_CREDIT_PLAYER3, AM_CREDIT_PLAYER4 };
enum { AM_CREDIT_CHUTE1 = 0, AM_CREDIT_CHUTE2, AM_CREDIT_CHUTE3, AM_CREDIT_CHUTE4 };

typedef uint8_t AM_CREDIT_DISTRIBUTIONTYPE;
// The high four bits give the family, 1 for ALL and 2 for EACH, and the low four bits the number
// less one: 35 is 0x23, so EACH4.
enum {
  AM_CREDIT_DISTRIBUTIONTYPE_ALLP1 = 16,
  AM_CREDIT_DISTRIBUTIONTYPE_ALLP2 = 17,
  AM_CREDIT_DISTRIBUTIONTYPE_ALLP3 = 18,
  AM_CREDIT_DISTRIBUTIONTYPE_ALLP4 = 19,
  AM_CREDIT_DISTRIBUTIONTYPE_EACH1 = 32,
  AM_CREDIT_DISTRIBUTIONTYPE_EACH2 = 33,
  AM_CREDIT_DISTRIBUTIONTYPE_EACH3 = 34,
  AM_CREDIT_DISTRIBUTIONTYPE_EACH4 = 35,
};

typedef uint8_t AM_CREDIT_SOUND;
enum { AM_CREDIT_SOUND_NONE = 0, AM_CREDIT_SOUND_COIN = 1, AM_CREDIT_SOUND_CREDIT = 2 };

typedef uint32_t AM_CREDIT_EVENT_COMMAND;
enum {
  AM_CREDIT_EVENT_COMMAND_NONE = 0,
  AM_CREDIT_EVENT_COMMAND_JVS_COIN_DECREMENT = 1,
  AM_CREDIT_EVENT_COMMAND_JS_COIN_COUNTER = 2,
};

// The three data words match d0, d1 and d2 of amCreditSetEvent; their meaning depends on Command.
struct AM_CREDIT_EVENT {
  AM_CREDIT_EVENT_COMMAND Command;
  uint32_t Data[3];
};

struct AM_CREDIT_UPDATE {
  // Counts are 16 bits wide, so they wrap to 0 after 65535.
  uint16_t CoinCount[4];
  uint32_t CoinCounterInterval;
  uint32_t Service;
  uint32_t ServiceKeep[4];
};

// Read and Write are positions in Buffer, so a value used as a subscript must stay within 0 to 15.
struct AM_CREDIT_SNDQUEUE {
  uint32_t Read;
  uint32_t Write;
  AM_CREDIT_SOUND Buffer[16];
};

struct AM_CREDIT_EVTQUEUE {
  uint32_t Read;
  uint32_t Write;
  AM_CREDIT_EVENT Buffer[16];
};

struct AM_CREDIT_INFO {
  AM_CREDIT_CONFIG Config;
  AM_CREDIT_DATA Data;
  AM_CREDIT_BOOKKEEPING Bookkeeping;
  // Three entries, one for each AM_CREDIT_BUKIND value: 0 configuration, 1 data, 2 bookkeeping.
  int32_t Modified[3];
  uint32_t Nodes;
  // Like Update, this has three entries, matching the node numbers 0 to 2.
  AM_CREDIT_DISTRIBUTIONTYPE DistType[3];
  AM_CREDIT_UPDATE Update[3];
  AM_CREDIT_SNDQUEUE Sound;
  AM_CREDIT_EVTQUEUE Event;
  // A POSIX semaphore must be initialised before its first wait and must not be copied, so do not
  // duplicate this structure by assignment.
  sem_t semCredit;
};

struct AM_CREDIT_CONTEXT {
  int m_Status;
};

extern AM_CREDIT_INFO amCreditInfo;
extern AM_CREDIT_CONTEXT amCreditContext;
extern int amCreditDebugLevel;
extern const char* amCreditVersion;

int amCreditInit(const AM_CREDIT_CONFIG* cfg, const AM_CREDIT_DATA* data, const AM_CREDIT_BOOKKEEPING* book);
int amCreditExit();
int amCreditIsValidConfig(const AM_CREDIT_CONFIG* cfg);
// The data pointer is not const, unlike the configuration, so the check is able to alter the
// caller's record.
int amCreditIsValidData(AM_CREDIT_DATA* data, const AM_CREDIT_CONFIG* cfg);
int amCreditIsPresetConfig(const AM_CREDIT_CONFIG* cfg);
int amCreditSetDistribution(uint8_t input1, uint8_t input2);
int amCreditUpdate(uint8_t input, int slots, const uint16_t* coins, uint32_t switches);
uint32_t amCreditGetPlayer(uint8_t input, uint32_t slot);
int amCreditGetCoinRate(int chute);
// Player indexes above 3 add nothing.
int amCreditAddCoin(uint32_t player, int units);
int amCreditAddService(uint32_t player, int credits);
int amCreditBookAddCoin(uint32_t chute, uint32_t coins, uint32_t credits);
int amCreditBookAddService(uint32_t credits);
int amCreditGetStatus(uint8_t player, uint8_t cost);
int amCreditIsEnough(uint8_t player, uint8_t cost);
AM_CREDIT_SOUND amCreditGetSound();
int amCreditSetSound(AM_CREDIT_SOUND sound);
const AM_CREDIT_EVENT* amCreditGetEvent();
int amCreditSetEvent(uint32_t command, uint32_t d0, uint32_t d1, uint32_t d2);
const char* amCreditGetCreditString(uint8_t player);
int amCreditClear();
int amCreditClearRemain(int creditsToo);
int amCreditIsModified(uint8_t kind);
int amCreditLoadConfig(AM_CREDIT_CONFIG* out);
int amCreditLoadData(AM_CREDIT_DATA* out);
int amCreditLoadBookkeeping(AM_CREDIT_BOOKKEEPING* out);

// The end-of-game password: the result of a time-attack, main-mode or heart-mode game packed into
// an 8-byte record, protected by a checksum and a CRC-16, scrambled into 16 symbols of 5 bits and
// written with two alphabets of 32 characters; and the screen of the PASSWORD mode that shows it
// with the result once more.
//
// Sections:
//   1. the result and the record
//   2. the code
//   3. the screen
//
// Coordinates are on the 640 x 480 design screen.
#pragma once

#include <cstdint>

#include "select/ranking_disp.h"

// ---------------------------------------------------------------------------------------------
// 1. The result and the record
// ---------------------------------------------------------------------------------------------

// The result values the record is built from, gathered by initPasswordInfo.
struct PasswordInfo {
  int32_t mode;          // 0 time attack, 1 main mode, 2 heart mode
  int32_t version;       // 1 for course sets 0 and 3
  int32_t series;        // 1 for the consecutive sets, always in heart mode
  int32_t car;           // car kind
  int32_t transmission;  // 1 manual
  int32_t route;
  int32_t assist;
  int32_t name[4];       // indices 0-49 on the entry wheel
  char name_char[4];     // the characters, for display
  uint32_t score;        // main mode: race score / 10
  uint32_t time;         // time attack: goal time, milliseconds
  uint32_t hearts;       // heart mode
  int32_t heart_rank;    // heart mode, 0-7
};
extern PasswordInfo password_info;

constexpr int kPasswordRecordBytes = 8;
constexpr int kPasswordBufferBytes = 10;
constexpr int kPasswordChars = 16;
constexpr uint32_t kPasswordValueMax = 0x7FFFF;      // 19 bits
constexpr uint32_t kPasswordSeriesValueMax = 0x7FFFFF;  // 19 + 4 bits
constexpr uint32_t kPasswordHeartsMax = 0xFFFF;

void initPasswordInfo();
// The record of password_info into `record` (at least 8 bytes); returns its length, 8.
int32_t generatePassword(uint8_t* record);

// ---------------------------------------------------------------------------------------------
// 2. The code
// ---------------------------------------------------------------------------------------------

// The scrambler's tables: constants of the code format, the same in every build (a decoder of a
// player's code needs the very same values).
extern const uint32_t c_tbl[3];
extern const uint16_t c1_tbl[5];
extern const uint8_t g_ciphertext[kPasswordBufferBytes];
extern const uint8_t g_exchg_tbl[80];
extern const char P_Make_tbl[33];   // characters 1 to 10
extern const char P_Make_tbl2[33];  // characters 11 to 16

// The sum of the record's four little-endian words mixed with c_tbl (check field still zero).
uint16_t CalcCheckSum(const uint8_t* record);
// Five rounds of XOR with c1_tbl and a rotation right by 4 bits.
uint16_t PasswordRounds(uint16_t v);
// CRC-16, polynomial 0x1021, initial 0xFFFF, input bytes and result reflected, no final XOR.
uint16_t calcCrc16(int32_t length, const uint8_t* bytes);
// XOR with g_ciphertext and the bit permutation g_exchg_tbl over 10 bytes, in place.
void scrambleBit(uint8_t* bytes);
// The code of an 8-byte record (changed on the way: check field, mixed bytes) into password_str;
// returns password_str. A length below 8 gives an empty code.
const char* codePassword(uint8_t* record, int32_t length);

extern char password_str[kPasswordChars + 1];

// ---------------------------------------------------------------------------------------------
// 3. The screen
// ---------------------------------------------------------------------------------------------

struct PasswordDispWork {
  char name[4];         // the name's four characters
  int32_t window_flag;  // which still frame of the window shows
  int32_t window_anim;  // the running window animation, -1 none
};
extern PasswordDispWork pw_dsp;
extern int32_t password_disp_timer;  // frames left on the clock

// The digits of `text` as frames of numeral animation `animation`, "-" as frame 12, other
// characters skipped, `step` pixels apart; returns the x of the last character.
int32_t putNum(const char* text, uint32_t animation, int32_t priority, int32_t x, int32_t y, int32_t step);
void zxmPasswordDisp();
void tamPasswordDisp();
void hamPasswordDisp();

// Animations of the password set (53).
constexpr uint32_t kPwWindowAnim[2] = {RankAni(53, 0), RankAni(53, 1)};  // window flag 0, 1
constexpr uint32_t kPwWindowStill = RankAni(53, 2);     // frame = window flag
constexpr uint32_t kPwModeIcon = RankAni(53, 3);        // 0 main, 1 heart, 2 time attack
constexpr uint32_t kPwVersionIcon = RankAni(53, 4);     // frame = version bit
constexpr uint32_t kPwGoalIcon = RankAni(53, 5);        // frame = version bit x 5 + goal
constexpr uint32_t kPwSeriesIcon = RankAni(53, 6);      // the consecutive sets
constexpr uint32_t kPwCarIcon = RankAni(53, 7);         // frame = car kind 0-9
constexpr uint32_t kPwTransIcon = RankAni(53, 8);       // frame = transmission 0-1
constexpr uint32_t kPwAssistIcon = RankAni(53, 9);      // frame = assist 0-1
constexpr uint32_t kPwHeartRankIcon = RankAni(53, 10);  // frame = heart rank 0-7
constexpr uint32_t kPwGradeIcon = RankAni(53, 11);      // frame = quest grade 0-7
constexpr uint32_t kPwNumeral = RankAni(53, 12);        // 0-9, 10 minutes, 11 seconds, 12 "-"
constexpr uint32_t kPwSmallNumeral = RankAni(53, 13);
constexpr uint32_t kPwRouteMap = RankAni(53, 14);      // the five-stage route map of this screen
constexpr int32_t kPwNumeralDash = 12;
constexpr int32_t kPwMinuteMark = 10, kPwSecondMark = 11;
constexpr int32_t kPwCodeFont = 7, kPwNameFont = 13;
constexpr int32_t kPwCodeX[2] = {112, 339}, kPwCodeY[2] = {318, 366}, kPwCodeStep = 49;
constexpr int32_t kPwNameX = 140, kPwNameStep = 20, kPwNameY = 161, kPwNameSeriesY = 187;
constexpr int32_t kPwSecondsX = 529, kPwSecondsY = 36;
constexpr int32_t kPwTimerFrames = 1800;

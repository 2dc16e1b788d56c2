// The end-of-game password: the result gathered and packed into its record, the code, and the
// PASSWORD mode's screen.
//
// Sections:
//   1. tables and state
//   2. the result and the record
//   3. the code
//   4. the screen's life
//   5. the result panels
#include "select/password.h"

#include <cstdio>
#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "select/ranking_screen.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---- 1. tables and state -----------------------------------------------------------------------------

// Constants of the code format. Any change makes every code read differently: never change them.
const uint32_t c_tbl[3] = {0xB313, 0x19FF, 0x0698};
// One constant for each round of PasswordRounds, used in this order.
const uint16_t c1_tbl[5] = {0xD7E4, 0x0AC5, 0x44D4, 0xDD5D, 0xD4E1};
// Combined by XOR with the ten code bytes in scrambleBit, before their bits are moved.
const uint8_t g_ciphertext[kPasswordBufferBytes] = {0x74, 0xC3, 0x7A, 0x21, 0x64, 0x5D, 0x73, 0x89, 0xAA, 0xEA};
// Entry k names the source bit for output bit k. Each number from 0 to 79 occurs exactly once, so
// no bit is lost or doubled in the move.
const uint8_t g_exchg_tbl[80] = {
    55, 49, 32, 22, 43, 40, 39, 77, 20, 6,  0,  27, 19, 7,  73, 71, 1,  69, 74, 56,
    60, 38, 25, 59, 46, 76, 64, 63, 2,  10, 35, 47, 14, 78, 57, 75, 23, 52, 79, 53,
    24, 70, 16, 12, 54, 44, 3,  61, 4,  18, 58, 21, 28, 9,  66, 30, 50, 26, 48, 51,
    37, 72, 41, 13, 31, 5,  36, 11, 33, 8,  29, 17, 68, 42, 67, 65, 34, 62, 15, 45,
};
// Letters and digits without I, O, 0 and 1, which a player would misread.
const char P_Make_tbl[33] = "YNUHZLFJR3TAX94D7P2SE5WBQVC8GMK6";
// Second alphabet, for characters from the eleventh on. Like the first it has 32 distinct symbols,
// one for each five-bit value, plus the terminator.
const char P_Make_tbl2[33] = "V5RW96BF7H8PSGKXTJAMUENCDYQ4Z3L2";

// Filled once by initPasswordInfo, then read both by the packing and by the panels, so the screen
// shows the same result that the code carries.
PasswordInfo password_info;
// Shared result buffer: codePassword returns a pointer to it, and the next call overwrites the
// text.
char password_str[kPasswordChars + 1];
PasswordDispWork pw_dsp = {{' ', ' ', ' ', ' '}, 0, -1};
int32_t password_disp_timer = 0;

namespace {

constexpr int32_t kPrioWindow = 2, kPrioPanel = 9, kPrioText = 10;

bool InRange(int32_t v, int32_t n) { return v >= 0 && v < n; }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// ---- 2. the result and the record ----------------------------------------------------------------------

void initPasswordInfo() {
  // Clearing first leaves the fields of the other modes at 0, and also the car and transmission
  // when there is no car.
  PasswordInfo& p = password_info;
  std::memset(&p, 0, sizeof p);
  p.mode = GetGameMode();
  const int32_t ver = int32_t(GetGameVer());
  // Reduces the game version to the single bit the record has for it: 0 and 3 give 1, other
  // versions give 0.
  p.version = ver == 0 || ver == 3 ? 1 : 0;
  p.series = CheckRenVer() ? 1 : 0;
  // Mode 2 always carries the series flag, which is why Password_Disp tests the mode as well
  // before it leaves out the route map.
  if (p.mode == 2) p.series = 1;
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  if (car) {
    p.car = car->kind;
    p.transmission = car->transmission;
  }
  p.route = ConvertBranchRecord2RouteNum();
  p.assist = GetSelAbility();
  // Only mode 0 keeps the player's own choice; the other two have a fixed value.
  if (p.mode == 1) p.assist = 1;
  if (p.mode == 2) p.assist = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // Takes the name from the finished entry, so dest_name_entry has to run first. The character
    // is kept for display and its wheel index for the code.
    p.name_char[i] = Get_EntryName(i);
    p.name[i] = ConvertNameData(static_cast<unsigned char>(p.name_char[i]));
  }
  // The ceiling depends on the series flag because generatePassword has 23 bits for a series value
  // and 19 for others.
  const uint32_t limit = p.series ? kPasswordSeriesValueMax : kPasswordValueMax;
  if (p.mode == 1) {
    // The last digit is dropped to save room: 1234567 is stored as 123456, and the panel,
    // multiplying by 10, shows 1234560.
    const uint32_t score = uint32_t(car ? get_score(car) : 0) / 10u;
    p.score = score > limit ? limit : score;
  } else if (p.mode == 0) {
    const uint32_t t = uint32_t(GetGoalTime());
    p.time = t > limit ? limit : t;
  } else if (p.mode == 2) {
    const int32_t one = GetOneHeartPoint();
    // A point size of zero or less gives no hearts instead of a division by zero.
    const int32_t hearts = one > 0 ? GetTrueHeartValue() / one : 0;
    const uint32_t h = uint32_t(hearts < 0 ? 0 : hearts);
    p.hearts = h > kPasswordHeartsMax ? kPasswordHeartsMax : h;
    const int32_t rank = getHeartTotalRank(4);
    // Brought into 0 to 7 for its three-bit field; a negative rank becomes 1, not 0.
    p.heart_rank = rank < 0 ? 1 : rank > 7 ? 7 : rank;
  }
}

// Packs password_info into eight bytes and returns their number; the buffer must have room for
// them. Bytes 0 and 1 hold the low 16 bits of the value, byte 2 the car and a four-bit field,
// bytes 3 to 5 the name, byte 6 the value's top three bits with the flags, and byte 7 the
// transmission.
int32_t generatePassword(uint8_t* record) {
  const PasswordInfo& p = password_info;
  uint32_t v = 0, n = 0;
  switch (p.mode) {
    case 1:
    case 0: {
      const uint32_t value = p.mode == 1 ? p.score : p.time;
      if (p.series) {
        // A series run has no route to record, so the value's upper four bits take that field.
        // 600000 splits into 75712 here and 1 in n.
        v = value & 0x7FFFF;
        n = value >> 19 & 0xF;
      } else {
        v = value & 0x7FFFF;
        n = uint32_t(p.route) & 0xF;
      }
      break;
    }
    case 2:
      // Hearts fill the low 16 bits and the rank the three above: 300 hearts at rank 5 give
      // 327980, and the 5 ends up in the top bits of byte 6.
      v = (p.hearts & 0xFFFF) | (uint32_t(p.heart_rank) & 7) << 16;
      n = uint32_t(p.route) & 0xF;
      break;
    default: break;
  }
  // Six bits for each wheel index, first character highest. "ABCD" has indices 0, 1, 2, 3 and
  // gives 0x001083, stored as 00, 10, 83.
  const uint32_t name = (uint32_t(p.name[0]) & 0x3F) << 18 | (uint32_t(p.name[1]) & 0x3F) << 12 |
                        (uint32_t(p.name[2]) & 0x3F) << 6 | (uint32_t(p.name[3]) & 0x3F);
  record[0] = uint8_t(v);
  record[1] = uint8_t(v >> 8);
  record[2] = uint8_t((uint32_t(p.car) & 0xF) << 4 | n);
  record[3] = uint8_t(name >> 16);
  record[4] = uint8_t(name >> 8);
  record[5] = uint8_t(name);
  // For example rank 5, mode 2, assist 0, version 1 and series 1 give the bits 101 10 0 1 1, which
  // is 0xB3.
  record[6] = uint8_t((v >> 16 & 7) << 5 | (uint32_t(p.mode) & 3) << 3 | (uint32_t(p.assist) & 1) << 2 |
                      (uint32_t(p.version) & 1) << 1 | (uint32_t(p.series) & 1));
  // The low seven bits stay 0 on purpose: codePassword puts the checksum there with an OR.
  record[7] = uint8_t((uint32_t(p.transmission) & 1) << 7);
  return kPasswordRecordBytes;
}

// ---- 3. the code -----------------------------------------------------------------------------------------

namespace {

// Builds the word low byte first by hand, so the code comes out the same whatever the machine's
// byte order.
uint16_t Word(const uint8_t* b, int32_t i) { return uint16_t(b[2 * i] | b[2 * i + 1] << 8); }
void PutWord(uint8_t* b, int32_t i, uint16_t w) {
  b[2 * i] = uint8_t(w);
  b[2 * i + 1] = uint8_t(w >> 8);
}
// Exchanges the two halves of the low byte and keeps the high byte: 0x1234 becomes 0x1243.
uint16_t SwapLowNibbles(uint16_t s) { return uint16_t((s & 0xFF00) | (s & 0x0F) << 4 | (s & 0xF0) >> 4); }

}  // namespace

// Adds the record's four words, letting the sum wrap at 16 bits, then mixes in the three
// constants. It has to run while the low seven bits of byte 7 are still 0; once the checksum is in
// place the sum would differ.
uint16_t CalcCheckSum(const uint8_t* record) {
  uint16_t s = uint16_t(Word(record, 0) + Word(record, 1) + Word(record, 2) + Word(record, 3));
  for (uint32_t c : c_tbl) s = SwapLowNibbles(uint16_t(s ^ (c & 0xFFFF)));
  return s;
}

// Five rounds of XOR and a rotation right by four bits, which turns 0x1234 into 0x4123. Each step
// can be undone, so different inputs never give the same result.
uint16_t PasswordRounds(uint16_t v) {
  for (uint16_t c : c1_tbl) {
    v ^= c;
    v = uint16_t(v >> 4 | v << 12);
  }
  return v;
}

uint16_t calcCrc16(int32_t length, const uint8_t* bytes) {
  // Reflected form: the bit-reversed input and result of the 0x1021 register are the plain
  // right-shifting register with the reversed polynomial.
  uint16_t crc = 0xFFFF;
  // No final XOR follows the loop, and a length of 0 returns the start value 0xFFFF.
  for (int32_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // The shift binds tighter than the XOR, so the polynomial is applied to the value already
    // shifted.
    for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 1 ? crc >> 1 ^ 0x8408 : crc >> 1);
  }
  return crc;
}

void scrambleBit(uint8_t* bytes) {
  // The bits are read from a masked copy, because the output is built up in the same bytes the
  // input came in.
  uint8_t in[kPasswordBufferBytes];
  for (int i = 0; i < kPasswordBufferBytes; ++i) in[i] = uint8_t(bytes[i] ^ g_ciphertext[i]);
  std::memset(bytes, 0, kPasswordBufferBytes);
  for (int k = 0; k < 80; ++k) {
    // Bits count from the top of byte 0. A table entry of 55 means byte 6, lowest bit; the output
    // uses the same numbering.
    const int src = g_exchg_tbl[k];
    if (in[src >> 3] >> (7 - (src & 7)) & 1) bytes[k >> 3] = uint8_t(bytes[k >> 3] | 0x80 >> (k & 7));
  }
}

// Turns the packed record into the text of the code and changes the record on the way, so the
// caller cannot reuse it afterwards. The order of steps is part of the format: checksum, CRC,
// masking, byte swap, chaining, bit scrambling, letters.
const char* codePassword(uint8_t* r, int32_t length) {
  // Emptied first, so a null record or one that is too short returns an empty text rather than the
  // previous code.
  password_str[0] = '\0';
  if (!r || length < kPasswordRecordBytes) return password_str;
  const uint16_t sum = PasswordRounds(CalcCheckSum(r));
  // Seven of the checksum's sixteen bits fit beside the transmission bit.
  r[7] = uint8_t(r[7] | (sum & 0x7F));
  // Taken after the checksum is in place and before any masking, so it covers the complete plain
  // record.
  const uint16_t crc = calcCrc16(kPasswordRecordBytes, r);
  // Both masks derive from the CRC alone, which travels in bytes 8 and 9 of the block, so they can
  // be worked out again from the block.
  const uint16_t m1 = PasswordRounds(crc), m2 = PasswordRounds(m1);
  r[6] ^= uint8_t(m2);
  r[5] ^= uint8_t(m2 >> 8);
  const uint8_t b0 = r[0];
  r[0] = r[1];
  r[1] = b0;
  uint8_t o[kPasswordBufferBytes];
  // Each word is combined with the one before it, starting from m1, so a change in word 2 runs
  // through all four outputs. The words are read after the masking and swap above; moving those
  // steps would give another code.
  const uint16_t o0 = uint16_t(Word(r, 2) ^ m1), o1 = uint16_t(o0 ^ Word(r, 1)), o2 = uint16_t(o1 ^ Word(r, 0)),
                 o3 = uint16_t(o2 ^ Word(r, 3));
  PutWord(o, 0, o0);
  PutWord(o, 1, o1);
  PutWord(o, 2, o2);
  PutWord(o, 3, o3);
  // High byte first, unlike the words written by PutWord.
  o[8] = uint8_t(crc >> 8);
  o[9] = uint8_t(crc);
  scrambleBit(o);
  // The 80 bits are cut into groups of five, highest bit first. Character 1 takes bits 5 to 9: the
  // low three bits of byte 0 and the top two of byte 1.
  for (int j = 0; j < kPasswordChars; ++j) {
    int32_t sym = 0;
    for (int b = 0; b < 5; ++b) {
      const int k = j * 5 + b;
      sym = sym << 1 | (o[k >> 3] >> (7 - (k & 7)) & 1);
    }
    password_str[j] = j < 10 ? P_Make_tbl[sym] : P_Make_tbl2[sym];
  }
  password_str[kPasswordChars] = '\0';
  return password_str;
}

// ---- 4. the screen's life ----------------------------------------------------------------------------------

namespace {

// The goal (0-4) of the route's last stage level; 0 for a route that gives none.
int32_t GoalOfRoute() {
  // Stage numbers 10 to 14 map to goals 0 to 4, so stage 12 gives 2.
  const int32_t g = get_stage_num(password_info.route, 4) - 10;
  return InRange(g, 5) ? g : 0;
}

void PrintAt(int32_t font, int32_t x, int32_t y, char c) {
  sprSetPrintFont(font);
  sprSetFontPriority(kPrioText);
  sprLocateP(x, y);
  sprPutChar(c);
}

}  // namespace

// Prepares the whole screen once; Password_Disp then only reads the results. The old window
// animation is released before the new state is set, and the result must be gathered before the
// name is copied and the record packed.
void Password_Disp_Init() {
  std::memset(password_str, 0, sizeof password_str);
  Password_Disp_Dest();
  pw_dsp.window_flag = 0;
  initPasswordInfo();
  std::memcpy(pw_dsp.name, password_info.name_char, sizeof pw_dsp.name);
  // Zeroed and two bytes longer than the record needs.
  uint8_t record[kPasswordBufferBytes] = {};
  codePassword(record, generatePassword(record));
  password_disp_timer = kPwTimerFrames;
}

// Draws one frame, and also moves the window change and the countdown forward, so it belongs in
// the loop once per frame.
void Password_Disp() {
  const PasswordInfo& p = password_info;
  int32_t mode_icon = 0;
  switch (p.mode) {
    case 1: zxmPasswordDisp(); break;
    case 2:
      hamPasswordDisp();
      mode_icon = 1;
      break;
    default:
      sprani_play_ae_auth(kPwAssistIcon, 400.0f, 60.0f, kPrioPanel, InRange(p.assist, 2) ? p.assist : 0);
      tamPasswordDisp();
      mode_icon = 2;
      break;
  }
  sprani_play_ae_auth(kPwModeIcon, 64.0f, 60.0f, kPrioPanel, mode_icon);
  sprani_play_ae_auth(kPwVersionIcon, 200.0f, 60.0f, kPrioPanel, p.version & 1);
  int32_t name_y = kPwNameY;
  // The route is in the code in these cases, so the goal and map can be shown. Other series
  // results get a series icon and a lower name line instead.
  if (p.series == 0 || p.mode == 2) {
    // Five goal frames for each version: version 1 with goal 3 uses frame 8.
    sprani_play_ae_auth(kPwGoalIcon, 300.0f, 60.0f, kPrioPanel, (p.version & 1) * 5 + GoalOfRoute());
    disp_route_map(-64, -42, kPrioPanel, InRange(p.route, 16) ? p.route : 0, kPwRouteMap);
  } else {
    sprani_play_ae_auth(kPwSeriesIcon, 300.0f, 60.0f, kPrioPanel, 0);
    name_y = kPwNameSeriesY;
  }
  for (int32_t i = 0; i < 4; ++i) PrintAt(kPwNameFont, kPwNameX + i * kPwNameStep, name_y, pw_dsp.name[i]);
  sprani_play_ae_auth(kPwCarIcon, 140.0f, 230.0f, kPrioPanel, InRange(p.car, 10) ? p.car : 0);
  sprani_play_ae_auth(kPwTransIcon, 230.0f, 230.0f, kPrioPanel, InRange(p.transmission, 2) ? p.transmission : 0);
  for (int32_t j = 0; j < kPasswordChars && password_str[j]; ++j) {
    // Blocks of four characters, two to a row: character 6 is the third of the upper right block
    // and character 9 the second of the lower left one.
    const int32_t group = j / 4;
    PrintAt(kPwCodeFont, kPwCodeX[group & 1] + (j % 4) * kPwCodeStep, kPwCodeY[group >> 1], password_str[j]);
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02d", (password_disp_timer > 0 ? password_disp_timer / 60 : 0) % 100);
  PutNumScrTopPrio(kNameSecondsSet, kPwSecondsX, kPwSecondsY, text);
  // The flag flips only when the animation has ended. The handle is -1 by then, so the still
  // picture of the new state is drawn in this same frame and leaves no gap.
  if (pw_dsp.window_anim >= 0 && sprani_get_end_flag(pw_dsp.window_anim) == 3) {
    sprani_delete_list(pw_dsp.window_anim);
    pw_dsp.window_anim = -1;
    pw_dsp.window_flag ^= 1;
  }
  if (pw_dsp.window_anim < 0) sprani_play_ae_auth(kPwWindowStill, 0.0f, 0.0f, kPrioWindow, pw_dsp.window_flag);
  if (password_disp_timer > 0) --password_disp_timer;
}

void Password_ChangeDispMode() {
  // A request during a running change is ignored; otherwise the running handle would be
  // overwritten and lost.
  if (pw_dsp.window_anim >= 0) return;
  // The current flag picks the animation that leads to the other state; Password_Disp flips the
  // flag at its end.
  pw_dsp.window_anim = int32_t(sprani_add_list(kPwWindowAnim[pw_dsp.window_flag & 1], kPrioWindow, SPRANI_ONCE));
}

// Can be called with no animation running, as Password_Disp_Init does, since the handle is tested
// first and then set to -1.
void Password_Disp_Dest() {
  if (pw_dsp.window_anim >= 0) sprani_delete_list(pw_dsp.window_anim);
  pw_dsp.window_anim = -1;
}

// Draws digits and dashes and returns the x of the last one drawn, or the starting x if there was
// none. "-12" from 100 with a step of 14 returns 128, so a caller adds one step to carry on.
int32_t putNum(const char* text, uint32_t animation, int32_t priority, int32_t x, int32_t y, int32_t step) {
  int32_t last = x;
  for (; text && *text; ++text, x += step) {
    const char c = *text;
    int32_t frame;
    if (c >= '0' && c <= '9') {
      frame = c - '0';
    } else if (c == '-') {
      frame = kPwNumeralDash;
    } else {
      // The loop still moves x on, so a character without a picture leaves an empty place.
      continue;
    }
    sprani_play_ae_auth(animation, float(x), float(y), priority, frame);
    last = x;
  }
  return last;
}

// ---- 5. the result panels ------------------------------------------------------------------------------

namespace {

constexpr int32_t kDigitStep = 14, kSmallStep = 10;

// Capping at the maximum keeps the text within the given digits; shorter values get leading zeros,
// so 42 in six digits shows 000042.
void PutValue(uint32_t v, uint32_t max, int32_t digits, uint32_t anim, int32_t x, int32_t y, int32_t step) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*u", digits, v > max ? max : v);
  putNum(text, anim, kPrioPanel, x, y, step);
}

// A time as minutes, seconds and milliseconds with the separator frames; `stop` as checkCounter's.
void PutTime(int32_t ms, CStopType stop, bool minutes, uint32_t anim, int32_t x, int32_t y, int32_t step) {
  // Negative times count as 0. 83456 is split into 1 minute, 23 seconds and 456 thousandths, with
  // whole hours kept apart for the test below.
  const uint32_t t = uint32_t(ms < 0 ? 0 : ms);
  uint16_t h = uint16_t(t / 3600000u > 0xFFFF ? 0xFFFF : t / 3600000u), m = uint16_t(t / 60000u % 60u),
           s = uint16_t(t / 1000u % 60u), f = uint16_t(t % 1000u);
  // Gets the addresses of the parts, so it may change them; the hour test has to come after it.
  checkCounter(stop, &h, &m, &s, &f);
  // The panel has no room for hours, so an hour or more shows as 59:59.999.
  if (h != 0) {  // two digits of minutes show no hours
    h = 0;
    m = 59;
    s = 59;
    f = 999;
  }
  char text[8];
  if (minutes) {
    std::snprintf(text, sizeof text, stop == 1 ? "%u" : "%02u", unsigned(m));
    // Continues from where the numerals stopped: from 140 with a step of 14, two digits end at
    // 154, the mark goes to 168 and the seconds start at 182.
    x = putNum(text, anim, kPrioPanel, x, y, step) + step;
    sprani_play_ae_auth(anim, float(x), float(y), kPrioPanel, kPwMinuteMark);
    x += step;
  }
  std::snprintf(text, sizeof text, "%02u", unsigned(s));
  x = putNum(text, anim, kPrioPanel, x, y, step) + step;
  sprani_play_ae_auth(anim, float(x), float(y), kPrioPanel, kPwSecondMark);
  std::snprintf(text, sizeof text, "%03u", unsigned(f));
  putNum(text, anim, kPrioPanel, x + step, y, step);
}

tagEVWORK_CAR* PlayerCar() { return static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01)); }

}  // namespace

void zxmPasswordDisp() {
  const PasswordInfo& p = password_info;
  tagEVWORK_CAR* car = PlayerCar();
  // Without a car the stage scores read as 0, so the panel can still be drawn.
  auto stage = [&](int32_t l) { return car ? GetStageScore(car, l) : 0; };
  if (p.series == 0) {
    for (int32_t l = 0; l < 5; ++l) {
      const int32_t v = stage(l);
      PutValue(uint32_t(v < 0 ? 0 : v), 999999u, 6, kPwSmallNumeral, 444, 117 + 29 * l, kSmallStep);
    }
    // Multiplied by 10 to undo the division made when the score was stored.
    PutValue(p.score * 10u, 9999999u, 7, kPwNumeral, 140, 131, kDigitStep);
  } else {
    // Columns of five, filled downwards: level 7 goes to the second column, third row, at 422,
    // 174.
    for (int32_t l = 0; l < kRankStageLevels; ++l) {
      const int32_t v = stage(l);
      PutValue(uint32_t(v < 0 ? 0 : v), 999999u, 6, kPwSmallNumeral, 324 + 98 * (l / 5), 112 + 31 * (l % 5),
               kSmallStep);
    }
    PutValue(p.score * 10u, 9999999u, 7, kPwNumeral, 140, 157, kDigitStep);
  }
}

void tamPasswordDisp() {
  const PasswordInfo& p = password_info;
  if (p.series == 0) {
    PutTime(int32_t(p.time), 2, true, kPwNumeral, 140, 131, kDigitStep);
    for (int32_t l = 0; l < 5; ++l) {
      const int32_t y = 112 + 31 * l;
      const int32_t lap = GetKeepLapTime(l);
      PutTime(lap, 1, true, kPwSmallNumeral, 376, y, kSmallStep);
      // The fifth level has three sectors, the others four.
      const int32_t sectors = l < 4 ? 4 : 3;
      int32_t prev = 0;
      for (int32_t s = 0; s < sectors; ++s) {
        // Sector marks run from the start of the level, so each sector is the difference from the
        // mark before, and the last one ends at the lap time. Marks of 10000, 21000 and 33000 with
        // a lap of 45000 give 10000, 11000, 12000 and 12000.
        const int32_t mark = s == sectors - 1 ? lap : GetSectorTimeGC(l, s);
        const int32_t d = mark - prev;
        prev = mark;
        // Two to a row: odd sectors go to the right column and each pair moves 13 down.
        PutTime(d < 0 ? 0 : d, 0, false, kPwSmallNumeral, s & 1 ? 542 : 474, y + 13 * (s >> 1), kSmallStep);
      }
    }
  } else {
    PutTime(int32_t(p.time), 2, true, kPwNumeral, 140, 157, kDigitStep);
    for (int32_t l = 0; l < kRankStageLevels; ++l)
      PutTime(GetKeepLapTime(l), 1, true, kPwSmallNumeral, 324 + 98 * (l / 5), 112 + 31 * (l % 5), kSmallStep);
  }
}

void hamPasswordDisp() {
  const PasswordInfo& p = password_info;
  PutValue(p.hearts, 9999u, 4, kPwNumeral, 222, 131, kDigitStep);
  sprani_play_ae_auth(kPwHeartRankIcon, 300.0f, 131.0f, kPrioPanel, Clamp(p.heart_rank, 0, 7));
  for (int32_t l = 0; l < kHeartLevels; ++l) {
    const QuestSpecialRecord& r = quest_special_record[l];
    const int32_t y = 112 + 32 * l;
    // Limits the loops below to the slots of the heart and rank lists, whatever count the record
    // holds.
    const int32_t quests = Clamp(r.quest_num, 0, kQuestSlots);
    int32_t sum = r.free_heart;
    for (int32_t q = 0; q < quests; ++q) sum += r.heart[q];
    char text[8];
    // The first place is a minus sign or a zero, so the width stays at four: -25 gives "-025" and
    // 130 gives "0130". Beyond 999 the number stays at 999.
    std::snprintf(text, sizeof text, "%c%03d", sum < 0 ? '-' : '0', Clamp(sum < 0 ? -sum : sum, 0, 999));
    putNum(text, kPwSmallNumeral, kPrioPanel, 411, y, kSmallStep);
    // Whole-number average, rounded down; a level without quests divides by 1 instead of 0.
    const int32_t average = r.rank_sum / (r.quest_num > 0 ? r.quest_num : 1);
    sprani_play_ae_auth(kPwGradeIcon, 460.0f, float(y), kPrioPanel, Clamp(average, 0, 7));
    for (int32_t q = 0; q < quests; ++q) {
      const int32_t x = 480 + 18 * q;
      // Each quest has its own column, 18 apart, with the hearts above the line and the grade
      // below it.
      PutValue(uint32_t(Clamp(r.heart[q], 0, 999)), 999u, 3, kPwSmallNumeral, x, y - 8, 5);
      sprani_play_ae_auth(kPwGradeIcon, float(x), float(y + 8), kPrioPanel, Clamp(r.rank[q], 0, 7));
    }
    if (r.free_heart != 0) PutValue(uint32_t(Clamp(r.free_heart, 0, 999)), 999u, 3, kPwSmallNumeral, 574, y, kSmallStep);
  }
}

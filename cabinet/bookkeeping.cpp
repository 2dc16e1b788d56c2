// Operator settings and bookkeeping.
//  1. state and record places
//  2. defaults, range check, running settings
//  3. load, save, clear
//  4. accessors
//  5. counting
#include "cabinet/bookkeeping.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cabinet/arcade.h"
#include "core/build_settings.h"
#include "platform/board_root.h"

// Keeps the operator settings and the play counters in pralix2_data and stores each of the two as
// a pair of record copies, settings in the EEPROM and bookkeeping in the backup SRAM.
// load_bookkeeping reads the bookkeeping first and the settings second, puts defaults in place of
// what cannot be used, and copies the settings to px2_config through SetConfigWork. The asg
// settings accessors work on px2_config and the book ones on the stored image; changes reach the
// devices only through save_config and save_bookkeeping. Per-game counting has two steps: Tmp
// functions work out a new value from the record, and the matching Book functions write it back.
PRALIX2_DATA pralix2_data;
// Running copy of the settings. SetConfigWork overwrites it from pralix2_data.ga, so a value set
// here alone is lost the next time that runs.
PX2_CONFIG px2_config;

// -------------------------------------------------------------------------------------------------
// 1. state and record places

namespace {

// A path as the board sees it; it goes through platform::BoardPath before it is opened.
constexpr const char* kRankingDir = "/home/disk1/rankingdata";
constexpr const char* kSlashLine = "/////////////////////////////////////////////////";

// Per-game accumulators.
int32_t s_playIndex = 0;
// Play count including the current game, so it also serves as the divisor for the select time
// average.
int32_t s_playCount = 0;
// The new average, not the time of the current game; Book_add_select_time stores it as it is.
int32_t s_selectTime = 0;
// Goal count for the chosen mode and version, and the divisor for the goal time average.
int32_t s_goalPlayers = 0;
int32_t s_goalTime = 0;
int32_t s_playMode = 0;
int32_t s_playVer = 0;
// Timer value up to which PowerOnTime has already been counted. load_bookkeeping puts it back to
// 0.
uint32_t s_powerOnLast = 0;
int32_t s_goalFlag = 0;

// Each array describes two places for one and the same record. The entries are empty until
// MakePlaces has run.
AM_BACKUP_RECORD s_settings[2];
AM_BACKUP_RECORD s_bookkeeping[2];

// Describes one copy of a record, with both the CRC and the id check switched on.
AM_BACKUP_RECORD Place(const AM_BACKUP_DEVINFO* dev, uint32_t adr, uint32_t size) {
  AM_BACKUP_RECORD r = {};
  r.m_pDevInfo = dev;
  r.m_StartAdr = adr;
  r.m_Size = size;
  r.m_bCrc = 1;
  r.m_bUniqId = 1;
  // Copies at most 7 characters. strncpy adds no terminator when the code is that long, so any
  // byte after them relies on the zero initialiser above.
  std::strncpy(r.m_strUniqId, kProductCode, 7);
  return r;
}

// Fills all four places from constants, so it can be repeated freely. The load, the saves and the
// pair getters each call it first, which lets them run in any order.
void MakePlaces() {
  s_settings[0] = Place(&amBackupDevInfo_MbEeprom, kSettingsAdr1, sizeof(GameAssignData));
  s_settings[1] = Place(&amBackupDevInfo_MbEeprom, kSettingsAdr2, sizeof(GameAssignData));
  s_bookkeeping[0] = Place(&amBackupDevInfo_BbBuSram, kBookkeepingAdr1, sizeof(BookkeepingData));
  s_bookkeeping[1] = Place(&amBackupDevInfo_BbBuSram, kBookkeepingAdr2, sizeof(BookkeepingData));
}

// A read that got as far as checking the record's own bytes: the storage itself answered.
bool StorageAnswered(int code) {
  // A CRC or id error still means bytes came back, so the device can be rewritten. Any other
  // failure makes load_bookkeeping keep its defaults in memory only.
  return code == AM_BACKUP_STATUS_OK || code == AM_BACKUP_STATUS_ERR_CRC || code == AM_BACKUP_STATUS_ERR_ID;
}

// True when both copies were read from a working device and neither holds a record whose CRC
// matches its bytes: nothing of the record survived. A record with an intact CRC and another id
// (another build's product code) is readable; so is one that is only out of range or outdated.
bool BothCopiesUnreadable(const AM_BACKUP_RECORD pair[2], uint32_t size) {
  // Sized for a settings record. A larger size gives false, the answer that keeps the ranking
  // files.
  uint8_t image[sizeof(GameAssignData)];
  if (size > sizeof image) return false;
  for (int i = 0; i < 2; ++i) {
    // Works on a copy, so the id check stays on in the caller's pair.
    AM_BACKUP_RECORD crcOnly = pair[i];
    crcOnly.m_bUniqId = 0;
    // One copy that cannot be read is enough to answer false: its content is unknown, so the
    // record cannot be called lost.
    if (amBackupRead(crcOnly.m_pDevInfo, crcOnly.m_StartAdr, image, size) != 0) return false;
    // The CRC covers the id too, so checking it without the id compare says whether the bytes
    // are the ones once written.
    if (amBackupRecordCheckValid(&crcOnly, image) == AM_BACKUP_STATUS_OK) return false;
  }
  // Reached only when both copies were read and both failed the check without the id.
  return true;
}

// These tests bound indexes into fixed arrays. The arguments are signed, so negative values have
// to be refused as well.
bool ValidSide(int32_t side) { return side == 0 || side == 1; }
bool ValidMode(int32_t mode) { return mode >= 0 && mode < 4; }
bool ValidVer(int32_t ver) { return ver >= 0 && ver < 5; }
bool ValidIndex(int32_t index) { return index == 0 || index == 1; }

// Single precision, truncated towards zero.
int32_t Average(uint32_t stored, int32_t count, int32_t t) {
  // Avoids a division by zero; with no games counted the new time stands alone.
  if (count <= 0) return t;
  // count already includes the new sample, so the stored average weighs count - 1. With stored
  // 100, count 4 and t 60 the result is (300 + 60) / 4 = 90. With count 1 the stored value drops
  // out and the result is t.
  const float v = (static_cast<float>(stored) * static_cast<float>(count - 1) + static_cast<float>(t)) /
                  static_cast<float>(count);
  // The cast drops the fraction: stored 10, count 3 and t 12 give 32 / 3 = 10.67, kept as 10.
  return static_cast<int32_t>(v);
}

// Takes the country from the board's system data rather than from the Country field of the
// settings. Regions 0 to 2 pass through and any higher one becomes 3.
int32_t CountryOfRegion() {
  const uint8_t region = ArcadeContext.m_Static.m_Region;
  return region <= 2 ? region : 3;
}

}  // namespace

// Returns a pointer to the static pair, filled here so that it is valid even before the first
// load. The caller must not free it.
const AM_BACKUP_RECORD* SettingsRecordPair() {
  MakePlaces();
  return s_settings;
}

const AM_BACKUP_RECORD* BookkeepingRecordPair() {
  MakePlaces();
  return s_bookkeeping;
}

// -------------------------------------------------------------------------------------------------
// 2. defaults, range check, running settings

void init_game_assign_data() {
  // Changes the stored image only. Callers have to run SetConfigWork for the defaults to take
  // effect and save_config to keep them.
  GameAssignData& g = pralix2_data.ga;
  // Every field not set below stays 0, among them QuickStart, ContinuousMode and OperationType.
  std::memset(&g, 0, sizeof g);
  // load_bookkeeping compares this with CONFIG_DATA_VER, so without it saved defaults would be
  // replaced again at the next load.
  g.Ver = CONFIG_DATA_VER;
  g.Rsv14 = 2;
  g.Difficulty = 2;
  g.Rsv16 = 2;
  g.Rsv17 = 2;
  g.TotalMachine = 1;
  g.LinkId = 1;
  g.Group = 1;
  g.CabinetType = 3;
  g.ViewType = 1;
  // 0 is the only value check_assign_data accepts here. Every default has to pass that check, or
  // the saved record would be refused at the next load.
  g.GameContinue = 0;
  g.AtractSound = 1;
  for (GameAssignSide& s : g.Side) {
    s.CenterOfSteer = 128;
    s.MototrPower = 1;
    s.GasMax = 192;
    s.GasMin = 48;
    s.BrakeMax = 160;
    s.BrakeMin = 32;
  }
  for (uint8_t& t : g.TimeDifficulty) t = 2;
  // Only regions 1 and 2 have their own values. For any other region Country, Language,
  // Speedometer and TitleType keep the 0 from the memset.
  const uint8_t region = ArcadeContext.m_Static.m_Region;
  if (region == 1) {
    g.Country = 1;
    g.Language = 1;
    g.Speedometer = 1;
    g.TitleType = 0;
  } else if (region == 2) {
    g.Country = 2;
    g.Language = 1;
    g.Speedometer = 0;
    g.TitleType = 1;
  }
}

// Returns 1 when every listed field is in range, and 0 for a null pointer or a bad field. The
// version is not part of it; load_bookkeeping compares that separately.
int check_assign_data(const GameAssignData* ga) {
  if (!ga) return 0;
  struct Check {
    bool ok;
    const char* name;
  };
  const Check checks[] = {
      {ga->Difficulty <= 4, "difficulty"},
      {ga->LinkId >= 1 && ga->LinkId <= 4, "link_id"},
      {ga->Group >= 1 && ga->Group <= 2, "group"},
      {ga->TotalMachine >= 1 && ga->TotalMachine <= 4, "machine_num"},
      {ga->ViewType <= 1, "view_type"},
      {ga->CabinetType <= 3, "cabinet_type"},
      {ga->Side[0].MototrPower <= 3 && ga->Side[1].MototrPower <= 3, "motor_power"},
      {ga->GameContinue == 0, "game_continue"},
      {ga->AtractSound <= 1, "atract_sound"},
      {ga->Language <= 1, "language_code"},
      {ga->Speedometer <= 1, "speedo_meter"},
  };
  // Stops at the first failure, so the log names one field even when several are out of range.
  for (const Check& c : checks) {
    if (!c.ok) {
      printf("######## %s = FALSE\n", c.name);
      return 0;
    }
  }
  return 1;
}

// Copies one way, from the stored image to the running settings, and discards anything set through
// the asg setters since the last call. It needs pralix2_data.ga to be loaded or defaulted first.
void SetConfigWork() {
  const GameAssignData& g = pralix2_data.ga;
  PX2_CONFIG& c = px2_config;
  c.Difficulty = g.Difficulty;
  c.CabinetType = g.CabinetType;
  c.AtractSound = g.AtractSound;
  c.QuickStart = g.QuickStart;
  c.ContinuousMode = g.ContinuousMode;
  c.DriverChangeMode = g.DriverChangeMode;
  c.TitleType = g.TitleType;
  // The region decides the country; the Country field in the settings record is not read here.
  c.CountryCode = CountryOfRegion();
  c.Language = g.Language;
  c.SpeedoMeter = g.Speedometer;
  c.TotalMachine = g.TotalMachine;
  c.LinkId = g.LinkId;
  c.Group = g.Group;
  c.VsCarSelect = g.VsCarSelect;
  c.VsCarCollide = g.VsCarCollide;
  c.OperationType = g.OperationType;
  c.CabinetCarType = g.PlCarKind;
  for (int s = 0; s < 2; ++s) {
    c.CenterOfSteer[s] = g.Side[s].CenterOfSteer;
    c.MotorPower[s] = g.Side[s].MototrPower;
    c.GasMax[s] = g.Side[s].GasMax;
    c.GasMin[s] = g.Side[s].GasMin;
    c.BrakeMax[s] = g.Side[s].BrakeMax;
    c.BrakeMin[s] = g.Side[s].BrakeMin;
  }
}

// -------------------------------------------------------------------------------------------------
// 3. load, save, clear
//
// Each record is judged on its own. What was kept of the old clearing rule (a broken settings or
// bookkeeping record cleared everything, ranking files included):
// - a bookkeeping record that fails its check or carries another version is cleared and saved;
//   the settings and the ranking files are not touched by it;
// - a settings record that fails its check, is out of range or outdated is replaced by the
//   defaults and saved; the bookkeeping stays when it is itself intact;
// - the ranking directory is emptied (and default tables saved) only when both settings copies
//   were read from a working EEPROM and neither has a matching CRC: the operator's data is gone
//   and the cabinet starts over as new;
// - when a device does not answer (no baseboard, no EEPROM) nothing is cleared or written: the
//   records are used as defaults in memory until the storage is back.

int load_bookkeeping() {
  // The read below takes its addresses, sizes and checks from the places filled here.
  MakePlaces();
  BookkeepingData& bk = pralix2_data.bk;
  GameAssignData& ga = pralix2_data.ga;

  printf("%s\n", kSlashLine);
  printf("Load Bookkeeping [%s]\n", kProductCode);
  printf("BU_SRAM_READ:BbBuSramRead ADD:%X SIZE:%d \n", kBookkeepingAdr1, static_cast<int>(sizeof bk));
  // Success here says nothing about the layout of the data, which is why the version is compared
  // as well.
  const int bkState = amBackupRecordReadDup(s_bookkeeping, &bk);
  printf("############ state:%d bk_data->ver:%02x PRALIX_DATA_VER:%02x \n", bkState, bk.Ver, PRALIX_DATA_VER);
  if (bkState == AM_BACKUP_STATUS_OK) printf("AM_BACKUP_STATUS_OK\n");
  bool bkBad = false;
  if (bkState != AM_BACKUP_STATUS_OK) {
    printf("BACKUP_DATA_ERROR_FAIL\n");
    // Only adds a log line; the failed read alone already marks the record as bad.
    if (bk.Ver != PRALIX_DATA_VER) printf("PRALIX_DATA_VER_ERR\n");
    bkBad = true;
  } else if (bk.Ver != PRALIX_DATA_VER) {
    printf("PRALIX_DATA_VER_ERR\n");
    bkBad = true;
  }
  if (bkBad) {
    // Passing 0 leaves the credit engine alone, so broken bookkeeping does not clear the credits.
    CallClearData(CLEAR_BOOKKEEPING, 0);
    // CallClearData resets the bookkeeping in memory only, so it has to be saved here. The write
    // is left out when the SRAM gave no answer.
    if (StorageAnswered(bkState))
      save_bookkeeping();
    else
      printf("BU_SRAM not readable: bookkeeping kept in memory only\n");
  }
  // A false result leads to a save of the bookkeeping, unless the branch above has already dealt
  // with it.
  if (!init_ranking_database()) {
    printf("###### Init Ranking_Database : FALSE #####\n");
    if (!bkBad) save_bookkeeping();
  }

  printf("%s\n", kSlashLine);
  printf("Load Game Assignment [%s]\n", kProductCode);
  printf("EEPROM_READ:amEepromRead ADD:%X SIZE:%d \n", kSettingsAdr1, static_cast<int>(sizeof ga));
  const int gaState = amBackupRecordReadDup(s_settings, &ga);
  printf("############ state:%d ga_data->ver:%02x CONFIG_DATA_VER:%02x \n", gaState, ga.Ver, CONFIG_DATA_VER);
  if (gaState == AM_BACKUP_STATUS_OK) printf("AM_BACKUP_STATUS_OK\n");
  // The ranges are checked only on a record that was read correctly; after a failed read the bytes
  // in ga mean nothing.
  const int valid = gaState == AM_BACKUP_STATUS_OK ? check_assign_data(&ga) : 0;
  // The return value reflects the settings alone. Bookkeeping that was cleared above still ends in
  // 1 when the settings are good.
  if (valid && ga.Ver == CONFIG_DATA_VER) {
    SetConfigWork();
    // With 0 here, the next Book_add_all_time counts the whole value of the timer it is given.
    s_powerOnLast = 0;
    return 1;
  }
  if (!valid) printf("BACKUP_DATA_ERROR_FAIL\n");
  if (ga.Ver != CONFIG_DATA_VER) printf("CONFIG_DATA_VER_ERR\n");
  const bool eepromAnswered = StorageAnswered(gaState);
  // This has to come before save_config, which rewrites the copies whose CRCs are examined here. A
  // record that was read correctly but is outdated or out of range does not get this far, so the
  // rankings survive it.
  if (eepromAnswered && gaState != AM_BACKUP_STATUS_OK && BothCopiesUnreadable(s_settings, sizeof ga))
    CallClearData(CLEAR_RANKING, 0);
  printf("###### < Init Game Assign Data > #####\n");
  init_game_assign_data();
  if (eepromAnswered)
    save_config();
  else
    printf("EEPROM not readable: settings kept in memory only\n");
  // Needed on this path too, even when nothing could be written: the game runs on the defaults in
  // memory.
  SetConfigWork();
  s_powerOnLast = 0;
  return 0;
}

// Writes the image in pralix2_data.ga. Changes made through the asg setters are not in it; those
// made through the book_set functions are.
void save_config() {
  MakePlaces();
  printf("%s\n", kSlashLine);
  printf("Save GameAssignData\n");
  printf("EEPROM_WRITE:amEepromRead ADD:%X SIZE:%d \n", kSettingsAdr1, static_cast<int>(sizeof(GameAssignData)));
  // Hands over both places, so the two copies are written from the same image. A failure is only
  // logged and the caller is not told.
  const int r = amBackupRecordWriteDup(&pralix2_data.ga, s_settings);
  printf("  status = %d\n", r);
}

// Stores the counters and rank tables held in pralix2_data.bk. The Book functions change memory
// only, so their results last beyond this run only after this call.
void save_bookkeeping() {
  MakePlaces();
  printf("Save BookkeepingData\n");
  printf("BU_SRAM_WRITE:amBbBuSram ADD:%X SIZE:%d \n", kBookkeepingAdr1, static_cast<int>(sizeof(BookkeepingData)));
  const int r = amBackupRecordWriteDup(&pralix2_data.bk, s_bookkeeping);
  printf("  status = %d\n", r);
}

namespace {

// Removes the ranking files and ghost records: regular files directly in the directory only; a
// link is never followed and a sub-directory never entered.
void RemoveRankingFiles() {
  const std::string dir = platform::BoardPath(kRankingDir);
  // When the directory cannot be opened nothing is removed, and CallClearData still goes on to its
  // default tables.
  DIR* d = opendir(dir.c_str());
  if (!d) {
    printf("DeleteGhostCarData() : opendir == NULL\n");
    return;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st;
    // lstat reports on a link itself instead of its target, so a link fails the regular file test
    // and is skipped. An entry that cannot be examined is skipped too.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    printf("remove:%s\n", path.c_str());
    unlink(path.c_str());
  }
  closedir(d);
}

}  // namespace

// Ranking data is saved to disk at once, but bookkeeping is reset in memory only and the caller
// has to save it. credit has an effect only for the kinds that clear the bookkeeping.
void CallClearData(int kind, int credit) {
  if (kind == CLEAR_ALL || kind == CLEAR_RANKING) {
    // Must come before save_ranking_data: it deletes every regular file in the directory and would
    // take freshly saved tables there with it.
    RemoveRankingFiles();
    load_ranking_data();
    defaultrankingdata();
    save_ranking_data();
  }
  if (kind == CLEAR_ALL || kind == CLEAR_BOOKKEEPING) {
    BookkeepingData& bk = pralix2_data.bk;
    std::memset(&bk, 0, sizeof bk);
    // The memset has just wiped the version. Without this line the next load would see a wrong
    // version and clear the record again.
    bk.Ver = PRALIX_DATA_VER;
    std::memset(bk.Reserved, 0xFF, sizeof bk.Reserved);
    if (credit) amCreditClear();
  }
  if (kind == CLEAR_ALL) printf("###### CallClearData(CLEAR_ALL) #####\n");
  if (kind == CLEAR_RANKING) printf("###### CallClearData(CLEAR_RANKING) #####\n");
  if (kind == CLEAR_BOOKKEEPING) printf("###### CallClearData(CLEAR_BOOKKEEPING) #####\n");
}

// Writes a 4-byte version and then the raw memory image of settings and bookkeeping to a file in
// the current directory. Returns 1 only when both writes succeed.
int save_disk_bookkeep_data() {
  FILE* f = std::fopen("bookkeep.bin", "wb");
  if (!f) return 0;
  const uint32_t ver = PRALIX_DATA_VER;
  const bool ok = std::fwrite(&ver, 4, 1, f) == 1 && std::fwrite(&pralix2_data, sizeof pralix2_data, 1, f) == 1;
  std::fclose(f);
  return ok ? 1 : 0;
}

// Accepts only a file with the current version and a complete image. On any failure it returns 0
// and leaves pralix2_data as it was.
int load_disk_bookkeep_data() {
  FILE* f = std::fopen("bookkeep.bin", "rb");
  if (!f) return 0;
  uint32_t ver = 0;
  // Reading into a separate buffer keeps a short file from half overwriting the live data. Being
  // static, the buffer takes no stack space.
  static PRALIX2_DATA image;
  const bool ok = std::fread(&ver, 4, 1, f) == 1 && ver == PRALIX_DATA_VER &&
                  std::fread(&image, sizeof image, 1, f) == 1;
  std::fclose(f);
  if (!ok) return 0;
  // Replaces settings and bookkeeping together. px2_config keeps its old values until
  // SetConfigWork runs.
  pralix2_data = image;
  return 1;
}

// -------------------------------------------------------------------------------------------------
// 4. accessors

int32_t asgGetDifficulty() { return px2_config.Difficulty; }
int32_t asgGetCabinetType() { return px2_config.CabinetType; }
int32_t asgGetCountryCode() { return px2_config.CountryCode; }
int32_t asgGetLanguageCode() { return px2_config.Language; }
int32_t asgGetSpeedoMeter() { return px2_config.SpeedoMeter; }
int32_t asgGetAtractSound() { return px2_config.AtractSound; }
int32_t asgGetQuickStart() { return px2_config.QuickStart; }
// Reports 2 when the mode is 1 and the operation type is not 0; the field itself stays 1. With
// operation type 2, mode 1 reads as 2 and mode 0 still reads as 0.
int32_t asgGetContinuousMode() {
  if (asgGetOperationMode() && px2_config.ContinuousMode == 1) return 2;
  return px2_config.ContinuousMode;
}
int32_t asgGetDriverChangeMode() { return px2_config.DriverChangeMode; }
int32_t asgGetTitleType() { return px2_config.TitleType; }
int32_t asgGetLinkId() { return px2_config.LinkId; }
int32_t asgGetLinkGroup() { return px2_config.Group; }
int32_t asgGetTotalMachine() { return px2_config.TotalMachine; }
int32_t asgGetCabinetCarType() { return px2_config.CabinetCarType; }
int32_t asgGetVsCarSelect() { return px2_config.VsCarSelect; }
int32_t asgGetVsCarCollide() { return px2_config.VsCarCollide; }
int32_t asgGetOperationType() { return px2_config.OperationType; }
int32_t asgGetOperationMode() { return px2_config.OperationType != 0 ? 1 : 0; }
// Only operation type 1 gives 0; type 0 and every type above 1 give 1.
int32_t asgGetTicketType() { return px2_config.OperationType != 1 ? 1 : 0; }
// A side other than 0 or 1 reads as 0, which a caller cannot tell from a stored 0.
int32_t asgGetCenterOfSteer(int32_t s) { return ValidSide(s) ? px2_config.CenterOfSteer[s] : 0; }
int32_t asgGetMortorPower(int32_t s) { return ValidSide(s) ? px2_config.MotorPower[s] : 0; }
int32_t asgGetGasMax(int32_t s) { return ValidSide(s) ? px2_config.GasMax[s] : 0; }
int32_t asgGetGasMin(int32_t s) { return ValidSide(s) ? px2_config.GasMin[s] : 0; }
int32_t asgGetBrakeMax(int32_t s) { return ValidSide(s) ? px2_config.BrakeMax[s] : 0; }
int32_t asgGetBrakeMin(int32_t s) { return ValidSide(s) ? px2_config.BrakeMin[s] : 0; }
int32_t asgGetDriveBoardSteer(int32_t s) { return asgGetCenterOfSteer(s); }
int32_t asgGetDriveBoardPower(int32_t s) { return asgGetMortorPower(s); }

// These setters store the value unchecked and touch the running settings only. A change meant to
// be saved also needs the matching book_set function and save_config.
void asgSetLanguage(int32_t v) { px2_config.Language = v; }
void asgSetSpeedoMeter(int32_t v) { px2_config.SpeedoMeter = v; }
void asgSetDifficulty(int32_t v) { px2_config.Difficulty = v; }
void asgSetAtractSound(int32_t v) { px2_config.AtractSound = v; }
void asgSetQuickStart(int32_t v) { px2_config.QuickStart = v; }
void asgSetContinuousMode(int32_t v) { px2_config.ContinuousMode = v; }
void asgSetDriverChangeMode(int32_t v) { px2_config.DriverChangeMode = v; }
void asgSetTitleType(int32_t v) { px2_config.TitleType = v; }
void asgSetCabinet(int32_t v) { px2_config.CabinetType = v; }
void asgSetLinkID(int32_t v) { px2_config.LinkId = v; }
void asgSetTotalMachine(int32_t v) { px2_config.TotalMachine = v; }
void asgSetGroup(int32_t v) { px2_config.Group = v; }
void asgSetCabinetCarType(int32_t v) { px2_config.CabinetCarType = v; }
void asgSetVsCarSelect(int32_t v) { px2_config.VsCarSelect = v; }
void asgSetVsCarCollide(int32_t v) { px2_config.VsCarCollide = v; }
void asgSetOperationType(int32_t v) { px2_config.OperationType = v; }
// A bad side is ignored without notice, as in the other setters that take a side.
void asgSetGasMax(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.GasMax[s] = v; }
void asgSetGasMin(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.GasMin[s] = v; }
void asgSetBrakeMax(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.BrakeMax[s] = v; }
void asgSetBrakeMin(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.BrakeMin[s] = v; }
void asgSetDriveBoardSteer(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.CenterOfSteer[s] = v; }
void asgSetDriveBoardPower(int32_t s, int32_t v) { if (ValidSide(s)) px2_config.MotorPower[s] = v; }

uint32_t asgGetTotalTime() { return pralix2_data.bk.PowerOnTime; }
uint32_t asgGetPlayTime() { return pralix2_data.bk.PlayTime; }
uint32_t asgGetPlayNum(int32_t index) { return ValidIndex(index) ? pralix2_data.bk.Play[index] : 0; }
uint32_t asgGetEntryNum() { return pralix2_data.bk.Entry; }

namespace {
const GameAssignData& GA() { return pralix2_data.ga; }
GameAssignData& GAw() { return pralix2_data.ga; }
// Keeps the low 8 bits without a range check: 256 becomes 0 and -1 becomes 255. For the fields
// check_assign_data covers, an out-of-range value makes the next load fall back to defaults.
uint8_t U8(int32_t v) { return static_cast<uint8_t>(v); }
}  // namespace

int32_t book_get_difficulty() { return GA().Difficulty; }
int32_t book_get_link_id() { return GA().LinkId; }
int32_t book_get_group() { return GA().Group; }
int32_t book_get_total_machine() { return GA().TotalMachine; }
int32_t book_get_cabinet_type() { return GA().CabinetType; }
int32_t book_get_view_type() { return GA().ViewType; }
int32_t book_get_center_of_steer(int32_t s) { return ValidSide(s) ? GA().Side[s].CenterOfSteer : 0; }
int32_t book_get_mortor_power(int32_t s) { return ValidSide(s) ? GA().Side[s].MototrPower : 0; }
int32_t book_get_gas_max(int32_t s) { return ValidSide(s) ? GA().Side[s].GasMax : 0; }
int32_t book_get_gas_min(int32_t s) { return ValidSide(s) ? GA().Side[s].GasMin : 0; }
int32_t book_get_brake_max(int32_t s) { return ValidSide(s) ? GA().Side[s].BrakeMax : 0; }
int32_t book_get_brake_min(int32_t s) { return ValidSide(s) ? GA().Side[s].BrakeMin : 0; }
int32_t book_get_game_contnue() { return GA().GameContinue; }
int32_t book_get_atract_sound() { return GA().AtractSound; }
int32_t book_get_country_code() { return CountryOfRegion(); }
int32_t book_get_language_code() { return GA().Language; }
int32_t book_get_speedo_meter() { return GA().Speedometer; }
int32_t book_get_quick_start() { return GA().QuickStart; }
int32_t book_get_continuous_mode() { return GA().ContinuousMode; }
int32_t book_get_driverchange_mode() { return GA().DriverChangeMode; }
int32_t book_get_title_type() { return GA().TitleType; }
int32_t book_get_time_difficulty(int32_t i) { return i >= 0 && i < 4 ? GA().TimeDifficulty[i] : 0; }
int32_t book_get_time_adjust(int32_t a, int32_t b) {
  // Five columns a row; the last row is cut short by the record's end.
  if (a < 0 || b < 0 || b >= 5) return 0;
  // Row 2, column 3 is entry 5 * 2 + 3 = 13.
  const int32_t at = 5 * a + b;
  if (at >= static_cast<int32_t>(sizeof GA().TimeAdjust)) return 0;
  const int32_t v = static_cast<uint8_t>(GA().TimeAdjust[at]);
  // Values up to 10 are positive and larger ones encode negatives: 10 stays 10, 11 becomes -1 and
  // 13 becomes -3.
  return v <= 10 ? v : 10 - v;
}
int32_t book_get_cabinet_car_type() { return GA().PlCarKind; }
int32_t book_get_vscar_select() { return GA().VsCarSelect; }
int32_t book_get_vscar_collide() { return GA().VsCarCollide; }
int32_t book_get_operation_type() { return GA().OperationType; }

void book_set_language(int32_t v) { GAw().Language = U8(v); }
void book_set_speedo_meter(int32_t v) { GAw().Speedometer = U8(v); }
void book_set_difficulty(int32_t v) { GAw().Difficulty = U8(v); }
void book_set_atract_sound(int32_t v) { GAw().AtractSound = U8(v); }
void book_set_quick_start(int32_t v) { GAw().QuickStart = U8(v); }
void book_set_continuous_mode(int32_t v) { GAw().ContinuousMode = U8(v); }
void book_set_driverchange_mode(int32_t v) { GAw().DriverChangeMode = U8(v); }
void book_set_title_type(int32_t v) { GAw().TitleType = U8(v); }
void book_set_cabinet(int32_t v) { GAw().CabinetType = U8(v); }
void book_set_link_ID(int32_t v) { GAw().LinkId = U8(v); }
void book_set_total_machine(int32_t v) { GAw().TotalMachine = U8(v); }
void book_set_group(int32_t v) { GAw().Group = U8(v); }
void book_set_cabinet_car_type(int32_t v) { GAw().PlCarKind = U8(v); }
void book_set_vs_car_select(int32_t v) { GAw().VsCarSelect = U8(v); }
void book_set_vs_car_collide(int32_t v) { GAw().VsCarCollide = U8(v); }
void book_set_operation_type(int32_t v) { GAw().OperationType = U8(v); }
void book_set_drive_board_steer(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].CenterOfSteer = U8(v); }
void book_set_drive_board_power(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].MototrPower = U8(v); }
void book_set_gas_max(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].GasMax = U8(v); }
void book_set_gas_min(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].GasMin = U8(v); }
void book_set_brake_max(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].BrakeMax = U8(v); }
void book_set_brake_min(int32_t s, int32_t v) { if (ValidSide(s)) GAw().Side[s].BrakeMin = U8(v); }

// Takes mode before version, while the record is indexed by version first. Bad arguments read as
// 0, so the Tmp functions see an empty counter.
uint32_t book_get_play_mode(int32_t mode, int32_t ver, int32_t index) {
  if (!ValidMode(mode) || !ValidVer(ver) || !ValidIndex(index)) return 0;
  return pralix2_data.bk.Version[ver].Play[mode][index];
}
uint32_t book_get_goal_player(int32_t mode, int32_t ver, int32_t index) {
  if (!ValidMode(mode) || !ValidVer(ver) || !ValidIndex(index)) return 0;
  return pralix2_data.bk.Version[ver].GoalPlayer[mode][index];
}
// Holds the running average that Tmp_add_goal_time works out, not a sum.
uint32_t book_get_goal_time(int32_t mode, int32_t ver, int32_t index) {
  if (!ValidMode(mode) || !ValidVer(ver) || !ValidIndex(index)) return 0;
  return pralix2_data.bk.Version[ver].GoalTime[mode][index];
}
uint32_t book_get_select_time(int32_t mode, int32_t index) {
  if (!ValidMode(mode) || !ValidIndex(index)) return 0;
  return pralix2_data.bk.SelectTime[mode][index];
}

namespace {
bool In5(int32_t v) { return v >= 0 && v < 5; }
bool In2(int32_t v) { return v == 0 || v == 1; }
}  // namespace

// Copies the whole entry into the table. A null pointer or an index out of range drops it without
// notice.
void Book_add_px2_rank(const RankNode* e, int32_t a, int32_t b, int32_t c) {
  if (e && In5(a) && In5(b) && In5(c)) pralix2_data.bk.MainRank[a][b][c] = *e;
}
// On a bad index *e is left untouched, so the caller should give it a value beforehand.
void book_get_px2_rank(RankNode* e, int32_t a, int32_t b, int32_t c) {
  if (e && In5(a) && In5(b) && In5(c)) *e = pralix2_data.bk.MainRank[a][b][c];
}
void Book_add_q_rank(const RankNode* e, int32_t a, int32_t b, int32_t c) {
  if (e && In5(a) && In5(b) && In5(c)) pralix2_data.bk.QuestRank[a][b][c] = *e;
}
void book_get_q_rank(RankNode* e, int32_t a, int32_t b, int32_t c) {
  if (e && In5(a) && In5(b) && In5(c)) *e = pralix2_data.bk.QuestRank[a][b][c];
}
// b and c have two values each and the other three indexes five.
void Book_add_t_rank(const RankNode* e, int32_t a, int32_t b, int32_t c, int32_t d, int32_t f) {
  if (e && In5(a) && In2(b) && In2(c) && In5(d) && In5(f)) pralix2_data.bk.TimeRank[a][b][c][d][f] = *e;
}
void book_get_t_rank(RankNode* e, int32_t a, int32_t b, int32_t c, int32_t d, int32_t f) {
  if (e && In5(a) && In2(b) && In2(c) && In5(d) && In5(f)) *e = pralix2_data.bk.TimeRank[a][b][c][d][f];
}

// -------------------------------------------------------------------------------------------------
// 5. counting (indexes come from the selection and race code and are bounded before use)

void Tmp_inc_play_num(int32_t index) { s_playIndex = ValidIndex(index) ? index : 0; }
int32_t Tmp_get_play_num() { return s_playIndex; }
// Stores both values unchecked; the functions that index the record test their own arguments.
void Tmp_save_play_mode(int32_t mode, int32_t ver) {
  s_playMode = mode;
  s_playVer = ver;
}
int32_t Tmp_get_play_mode() { return s_playMode; }
int32_t Tmp_get_play_ver() { return s_playVer; }

// Changes s_playCount, not the record. It reads the counter for s_playIndex, so Tmp_inc_play_num
// comes first. A stored 7 gives 8, and still 8 if it is called twice before Book_inc_play_mode.
void Tmp_inc_play_mode(int32_t mode, int32_t ver) {
  s_playCount = static_cast<int32_t>(book_get_play_mode(mode, ver, s_playIndex)) + 1;
}
// Stores the count prepared by Tmp_inc_play_mode, so it needs the same mode and version and an
// unchanged s_playIndex.
void Book_inc_play_mode(int32_t mode, int32_t ver) {
  if (ValidMode(mode) && ValidVer(ver))
    pralix2_data.bk.Version[ver].Play[mode][s_playIndex] = static_cast<uint32_t>(s_playCount);
}

// Needs s_playCount to include the current game, so Tmp_inc_play_mode has to run first. Stored 20,
// count 5 and t 30 give (80 + 30) / 5 = 22.
void Tmp_add_select_time(int32_t mode, int32_t t) {
  s_selectTime = Average(book_get_select_time(mode, s_playIndex), s_playCount, t);
}
// The second argument is ignored; the value written is the average prepared by
// Tmp_add_select_time.
void Book_add_select_time(int32_t mode, int32_t) {
  if (ValidMode(mode)) pralix2_data.bk.SelectTime[mode][s_playIndex] = static_cast<uint32_t>(s_selectTime);
}

// Loads the stored count unchanged, so a later Book_inc_goal_player writes back the same number
// when no goal was added.
void Tmp_init_goal_player(int32_t mode, int32_t ver) {
  s_goalPlayers = static_cast<int32_t>(book_get_goal_player(mode, ver, s_playIndex));
}
void Tmp_inc_goal_player(int32_t mode, int32_t ver) {
  s_goalPlayers = static_cast<int32_t>(book_get_goal_player(mode, ver, s_playIndex)) + 1;
}
void Book_inc_goal_player(int32_t mode, int32_t ver) {
  if (ValidMode(mode) && ValidVer(ver))
    pralix2_data.bk.Version[ver].GoalPlayer[mode][s_playIndex] = static_cast<uint32_t>(s_goalPlayers);
}

// Loads the stored average, so that Book_add_goal_time leaves it unchanged when no time was added.
void Tmp_init_goal_time(int32_t mode, int32_t ver) {
  s_goalTime = static_cast<int32_t>(book_get_goal_time(mode, ver, s_playIndex));
}
// Run Tmp_inc_goal_player first, since the divisor has to include this goal. A stored average of
// 100 with 2 goals becomes (200 + 130) / 3 = 110 for a time of 130.
void Tmp_add_goal_time(int32_t mode, int32_t ver, int32_t t) {
  s_goalTime = Average(book_get_goal_time(mode, ver, s_playIndex), s_goalPlayers, t);
}
void Book_add_goal_time(int32_t mode, int32_t ver) {
  if (ValidMode(mode) && ValidVer(ver))
    pralix2_data.bk.Version[ver].GoalTime[mode][s_playIndex] = static_cast<uint32_t>(s_goalTime);
}

void Book_inc_play(int32_t index) {
  // A bad index is dropped here, while Tmp_inc_play_num turns it into 0.
  if (!ValidIndex(index)) return;
  pralix2_data.bk.Play[index] += 1;
  // Entry grows only for cabinet type 3 with a nonzero operation type. Both are read from the
  // stored settings, so asg setters do not affect it.
  if (pralix2_data.ga.CabinetType == 3 && pralix2_data.ga.OperationType != 0) pralix2_data.bk.Entry += 1;
}
void Book_inc_coin() { pralix2_data.bk.Coin += 1; }

void Book_add_all_time(uint32_t timer) {
  // An equal or smaller timer adds nothing, which also keeps the unsigned subtraction below from
  // wrapping.
  if (timer <= s_powerOnLast) return;
  // timer is a running total, so only the part since the last call is added: 160 after 100 adds
  // 60.
  pralix2_data.bk.PowerOnTime += timer - s_powerOnLast;
  s_powerOnLast = timer;
}

void Book_add_play_time(int32_t frames) { pralix2_data.bk.PlayTime += static_cast<uint32_t>(frames); }
// The remainder keeps the sign in C++, so 4 is added and the remainder taken again to stay within
// 0 to 3: 5 gives 1 and -1 gives 3.
void Book_inc_vs_play(int32_t i) { pralix2_data.bk.VsPlay[((i % 4) + 4) % 4] += 1; }
void Book_add_vs_play_time(int32_t frames) { pralix2_data.bk.VsPlayTime += static_cast<uint32_t>(frames); }
void Set_GoalFlag_for_Bookkeep(int32_t flag) { s_goalFlag = flag; }
int32_t Check_GoalFlag_for_Bookkeep() { return s_goalFlag; }
// Only resets the goal flag for the next game; it does not save the bookkeeping.
void Bookkeeping_GameOverData() { s_goalFlag = 0; }

void Book_inc_goal_route(int32_t, int32_t, int32_t) {}
void Book_add_stage_time(int32_t, int32_t, int32_t, int32_t) {}
void Book_set_stage_1st_time(int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_stage_visit(int32_t, int32_t, int32_t) {}
void Book_inc_timeover_place(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_crush_place(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_spin_place(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_touch_wall(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_cource_out(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Book_inc_quest_result(int16_t) {}
void Book_inc_ham_result(uint16_t, uint16_t, uint16_t, int16_t) {}
void Book_inc_ham_goal_result(int32_t, int32_t, int32_t, int32_t) {}

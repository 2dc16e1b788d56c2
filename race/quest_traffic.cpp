// The quest traffic: the tables of cars a quest script places on the road for its quest (command
// -14), the spawner that stands them ahead of the player as the player drives, their start
// (command -17) and their hand-over to the traffic manager at the quest's end.
//
// Sections:
//   1. tables
//   2. spawner
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/quest_traffic.h"
#include "race/testing.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

HamOthcarTable ham_othcar_table[kOthcarTables][kOthcarTableRows];
// Read in place of ham_othcar_table when GetGameVer() is 1. Both sets are filled at start-up
// whatever the version, because TableSet picks one at each lookup.
HamOthcarTable ham_othcar_table_old[kOthcarTables][kOthcarTableRows];
// Indexed by the car's event number modulo 7, or modulo 6 when GetGameVer() is 1, so the last
// entry, 18, is never reached in that version.
const int32_t sedan_mdl_tbl[7] = {13, 14, 10, 12, 15, 16, 18};
// Must stay as long as sedan_mdl_tbl, since ModelOf indexes both with the same remainder. Models
// 10, 12, 16 and 18 give way to 17 here; 13, 14 and 15 keep their places.
const int32_t sedan_mdl_tbl_newy[7] = {13, 14, 17, 17, 15, 17, 17};

namespace {

// A table as its rows "class:length:lane", in course-length order. The tables follow their
// quests (the scripts of race/quest_table.cpp):
//   - pass cars: five more cars than the quest's full count, spread over its stretch across
//     lanes 0 to 4;
//   - cut line: three more pairs than its full count, two cars side by side in neighbouring lanes;
//   - car hearts: four more cars than its full count;
//   - bump targets (table 3): four more than its full count;
//   - the convoy (table 21, placed at once): a column of 20 in lanes 1 and 2, four lengths apart;
//   - no hit: rows of three cars across the lanes every 24 lengths, a different gap each time.
// The lanes stop at 4: a car stands on the lane path one above its row's lane.
struct TableListing {
  // Index of the table to fill, so the listings may stand in any order and numbers may be left
  // out.
  int table;
  const char* rows;
};

// Tables 15 and 27 have no listing and stay empty. A script's T number may carry flags above the
// table number: 149 is 128 + 21 and 67 is 64 + 3, which lead to tables 21 and 3 here.
const TableListing kCvtTables[] = {
    {0, "3:98:1 4:109:3 3:120:0 2:131:2 4:142:4 3:153:1 0:164:3 4:175:0 3:186:2 1:197:4 3:208:1 4:219:3 3:230:0 2:242:2 4:253:4 3:264:1 0:275:3 4:286:0 3:297:2 1:308:4 3:319:1 4:330:3 3:341:0 2:352:2 4:363:4 3:375:1"},
    {1, "3:270:0 4:270:1 2:270:3 4:294:1 0:294:3 4:294:4 0:318:0 3:318:2 3:318:4 1:342:0 3:342:1 4:342:2 4:366:2 3:366:3 0:366:4 3:390:0 3:390:3 1:390:4 3:414:0 1:414:1 4:414:3 3:438:1 4:438:3 3:438:4 4:462:0 0:462:2 3:462:4"},
    {2, "3:253:1 4:267:3 3:281:0 2:295:2 4:309:4 3:323:1 0:337:3 4:351:0 3:365:2 1:379:4 3:393:1 4:407:3 3:421:0 2:435:2 4:450:4"},
    {3, "3:128:1 4:140:3 3:153:0 2:165:2 4:178:4 3:190:1 0:203:3 4:216:0 3:228:2 1:241:4 3:253:1 4:266:3 3:278:0 2:291:2 4:304:4 3:316:1 0:329:3 4:341:0 3:354:2 1:366:4 3:379:1 4:392:3 3:404:0 2:417:2 4:429:4 3:442:1 0:455:3"},
    {4, "3:110:0 4:110:1 2:110:3 4:134:1 0:134:3 4:134:4 0:158:0 3:158:2 3:158:4 1:182:0 3:182:1 4:182:2 4:206:2 3:206:3 0:206:4 3:230:0 3:230:3 1:230:4 3:254:0 1:254:1 4:254:3 3:278:1 4:278:3 3:278:4"},
    {5, "3:108:1 4:121:3 3:134:0 2:148:2 4:161:4 3:174:1 0:188:3 4:201:0 3:214:2 1:228:4 3:241:1 4:254:3 3:268:0 2:281:2 4:294:4 3:308:1 0:321:3 4:335:0"},
    {6, "3:110:0 4:110:1 2:110:3 4:134:1 0:134:3 4:134:4 0:158:0 3:158:2 3:158:4 1:182:0 3:182:1 4:182:2 4:206:2 3:206:3 0:206:4 3:230:0 3:230:3 1:230:4 3:254:0 1:254:1 4:254:3 3:278:1 4:278:3 3:278:4 4:302:0 0:302:2 3:302:4 4:326:0 3:326:1 1:326:2"},
    {7, "3:305:0 4:305:1 2:305:3 4:329:1 0:329:3 4:329:4 0:353:0 3:353:2 3:353:4 1:377:0 3:377:1 4:377:2 4:401:2 3:401:3 0:401:4 3:425:0 3:425:3 1:425:4 3:449:0 1:449:1 4:449:3"},
    {8, "3:108:2 4:123:0 3:139:3 2:154:1 4:170:4 3:185:2 0:201:0 4:216:3 3:232:1 1:247:4 3:263:2 4:278:0 3:294:3 2:309:1 4:325:4"},
    {9, "3:248:1 4:260:3 3:273:0 2:286:2 4:299:4 3:312:1 0:325:3 4:338:0 3:351:2 1:364:4 3:377:1 4:390:3 3:403:0 2:416:2 4:429:4 3:442:1 0:455:3 4:468:0"},
    {10, "3:418:1 4:429:3 3:441:0 2:453:2 4:465:4 3:477:1 0:488:3 4:500:0 3:512:2 1:524:4 3:536:1 4:547:3 3:559:0 2:571:2 4:583:4 3:595:1"},
    {11, "3:108:1 4:122:3 3:136:0 2:150:2 4:164:4 3:178:1 0:193:3 4:207:0 3:221:2 1:235:4 3:249:1 4:264:3 3:278:0 2:292:2 4:306:4 3:320:1 0:335:3"},
    {12, "3:110:0 4:110:1 2:110:3 4:134:1 0:134:3 4:134:4 0:158:0 3:158:2 3:158:4 1:182:0 3:182:1 4:182:2 4:206:2 3:206:3 0:206:4 3:230:0 3:230:3 1:230:4 3:254:0 1:254:1 4:254:3 3:278:1 4:278:3 3:278:4 4:302:0 0:302:2 3:302:4 4:326:0 3:326:1 1:326:2"},
    {13, "3:295:0 4:295:1 2:295:3 4:319:1 0:319:3 4:319:4 0:343:0 3:343:2 3:343:4 1:367:0 3:367:1 4:367:2 4:391:2 3:391:3 0:391:4 3:415:0 3:415:3 1:415:4 3:439:0 1:439:1 4:439:3 3:463:1 4:463:3 3:463:4 4:487:0 0:487:2 3:487:4"},
    {14, "3:288:2 4:304:0 3:321:3 2:338:1 4:354:4 3:371:2 0:388:0 4:404:3 3:421:1 1:438:4 3:454:2 4:471:0 3:488:3 2:505:1"},
    {16, "3:108:1 4:119:3 3:130:0 2:142:2 4:153:4 3:164:1 0:176:3 4:187:0 3:199:2 1:210:4 3:221:1 4:233:3 3:244:0 2:255:2 4:267:4 3:278:1 0:290:3"},
    {17, "3:113:1 4:123:3 3:134:0 2:145:2 4:156:4 3:166:1 0:177:3 4:188:0 3:199:2 1:209:4 3:220:1 4:231:3 3:242:0 2:252:2 4:263:4 3:274:1 0:285:3"},
    {18, "3:115:0 4:115:1 2:115:3 4:139:1 0:139:3 4:139:4 0:163:0 3:163:2 3:163:4 1:187:0 3:187:1 4:187:2 4:211:2 3:211:3 0:211:4 3:235:0 3:235:3 1:235:4 3:259:0 1:259:1 4:259:3"},
    {19, "3:110:0 4:110:1 3:125:2 2:125:3 4:140:1 3:140:2 0:156:3 4:156:4 3:171:0 1:171:1 3:187:2 4:187:3 3:202:1 2:202:2 4:218:3 3:218:4 0:233:0 4:233:1 3:249:2 1:249:3 3:264:1 4:264:2 3:280:3 2:280:4"},
    {20, "3:268:2 4:282:0 3:297:3 2:312:1 4:326:4 3:341:2 0:356:0 4:371:3 3:385:1 1:400:4 3:415:2 4:430:0"},
    {21, "3:150:1 4:154:2 3:158:1 2:162:2 4:166:1 3:170:2 3:174:1 4:178:2 3:182:1 3:186:2 3:190:1 4:194:2 3:198:1 2:202:2 4:206:1 3:210:2 3:214:1 4:218:2 3:222:1 3:226:2"},
    {22, "3:230:0 4:230:1 3:246:2 2:246:3 4:262:1 3:262:2 0:278:3 4:278:4 3:295:0 1:295:1 3:311:2 4:311:3 3:327:1 2:327:2 4:343:3 3:343:4 0:360:0 4:360:1 3:376:2 1:376:3 3:392:1 4:392:2 3:408:3 2:408:4 4:425:0 3:425:1"},
    {23, "3:110:0 4:110:1 3:126:2 2:126:3 4:142:1 3:142:2 0:158:3 4:158:4 3:174:0 1:174:1 3:190:2 4:190:3 3:206:1 2:206:2 4:223:3 3:223:4 0:239:0 4:239:1 3:255:2 1:255:3 3:271:1 4:271:2 3:287:3 2:287:4 4:303:0 3:303:1 0:320:2 4:320:3"},
    {24, "3:98:1 4:110:3 3:122:0 2:134:2 4:147:4 3:159:1 0:171:3 4:184:0 3:196:2 1:208:4 3:221:1 4:233:3 3:245:0 2:258:2 4:270:4 3:282:1 0:295:3"},
    {25, "3:100:0 4:100:1 2:100:3 4:124:1 0:124:3 4:124:4 0:148:0 3:148:2 3:148:4 1:172:0 3:172:1 4:172:2"},
    {26, "3:98:2 4:114:0 3:130:3 2:147:1 4:163:4 3:180:2 0:196:0 4:212:3 3:229:1 1:245:4 3:262:2 4:278:0 3:295:3"},
    {28, "3:130:0 4:130:1 2:130:3 4:154:1 0:154:3 4:154:4 0:178:0 3:178:2 3:178:4 1:202:0 3:202:1 4:202:2 4:226:2 3:226:3 0:226:4 3:250:0 3:250:3 1:250:4 3:274:0 1:274:1 4:274:3 3:298:1 4:298:3 3:298:4 4:322:0 0:322:2 3:322:4 4:346:0 3:346:1 1:346:2 3:370:2 2:370:3 4:370:4 2:394:0 0:394:3 4:394:4"},
};
// Numbered apart from the set above: table 2 here belongs to another quest than table 2 there.
// Tables above 13 have no listing and stay empty.
const TableListing kOldTables[] = {
    {0, "3:153:1 4:163:3 3:174:0 2:184:2 4:195:4 3:205:1 0:216:3 4:226:0 3:237:2 1:247:4 3:258:1 4:269:3 3:279:0 2:290:2 4:300:4 3:311:1 0:321:3 4:332:0 3:342:2 1:353:4 3:363:1 4:374:3 3:385:0"},
    {1, "3:98:1 4:110:3 3:122:0 2:134:2 4:147:4 3:159:1 0:171:3 4:183:0 3:196:2 1:208:4 3:220:1 4:233:3 3:245:0 2:257:2 4:269:4 3:282:1 0:294:3 4:306:0 3:319:2 1:331:4 3:343:1 4:355:3 3:368:0 2:380:2 4:392:4 3:405:1"},
    {2, "3:93:1 4:108:3 3:124:0 2:139:2 4:155:4 3:171:1 0:186:3 4:202:0 3:217:2 1:233:4 3:249:1 4:264:3 3:280:0 2:295:2 4:311:4 3:327:1 0:342:3 4:358:0 3:373:2 1:389:4 3:405:1"},
    {3, "3:336:0 4:336:1 2:336:3 4:360:1 0:360:3 4:360:4 0:384:0 3:384:2 3:384:4 1:408:0 3:408:1 4:408:2 4:432:2 3:432:3 0:432:4"},
    {4, "3:278:0 4:278:1 3:292:2 2:292:3 4:307:1 3:307:2 0:322:3 4:322:4 3:337:0 1:337:1 3:352:2 4:352:3 3:366:1 2:366:2 4:381:3 3:381:4 0:396:0 4:396:1 3:411:2 1:411:3 3:426:1 4:426:2 3:440:3 2:440:4 4:455:0 3:455:1 0:470:2 4:470:3 3:485:1 1:485:2 3:500:3 4:500:4"},
    {5, "3:336:0 4:336:1 2:336:3 4:360:1 0:360:3 4:360:4 0:384:0 3:384:2 3:384:4 1:408:0 3:408:1 4:408:2 4:432:2 3:432:3 0:432:4 3:456:0 3:456:3 1:456:4"},
    {6, "3:95:0 4:95:1 2:95:3 4:119:1 0:119:3 4:119:4 0:143:0 3:143:2 3:143:4 1:167:0 3:167:1 4:167:2 4:191:2 3:191:3 0:191:4 3:215:0 3:215:3 1:215:4 3:239:0 1:239:1 4:239:3"},
    {7, "3:405:0 4:405:1 2:405:3 4:429:1 0:429:3 4:429:4 0:453:0 3:453:2 3:453:4 1:477:0 3:477:1 4:477:2 4:501:2 3:501:3 0:501:4 3:525:0 3:525:3 1:525:4 3:549:0 1:549:1 4:549:3 3:573:1 4:573:3 3:573:4"},
    {8, "3:93:1 4:104:3 3:115:0 2:126:2 4:137:4 3:148:1 0:159:3 4:170:0 3:182:2 1:193:4 3:204:1 4:215:3 3:226:0 2:237:2 4:248:4 3:260:1"},
    {9, "3:93:1 4:102:3 3:112:0 2:121:2 4:131:4 3:140:1 0:150:3 4:159:0 3:169:2 1:178:4 3:188:1 4:197:3 3:207:0 2:216:2 4:226:4 3:235:1 0:245:3 4:255:0"},
    {10, "3:78:2 4:95:0 3:113:3 2:131:1 4:149:4 3:167:2 0:185:0 4:203:3 3:221:1 1:239:4 3:257:2 4:275:0"},
    {11, "3:108:1 4:119:3 3:131:0 2:142:2 4:154:4 3:165:1 0:177:3 4:189:0 3:200:2 1:212:4 3:223:1 4:235:3 3:246:0 2:258:2 4:270:4"},
    {12, "3:88:2 4:105:0 3:123:3 2:141:1 4:159:4 3:177:2 0:195:0 4:213:3 3:231:1 1:249:4 3:267:2 4:285:0"},
    {13, "3:95:0 4:95:1 2:95:3 4:119:1 0:119:3 4:119:4 0:143:0 3:143:2 3:143:4 1:167:0 3:167:1 4:167:2 4:191:2 3:191:3 0:191:4 3:215:0 3:215:3 1:215:4"},
};

// Closes a table. EndRow looks only at the length and the lane, so the class of 7 plays no part in
// finding the end.
constexpr HamOthcarTable kEndRow = {7, -1, -1};

// One listing into its table; false (the table left empty) on a listing it cannot read.
bool Fill(const char* text, HamOthcarTable* rows) {
  // With end rows everywhere first, a listing shorter than the table is closed without writing a
  // terminator after its last car.
  for (int i = 0; i < kOthcarTableRows; ++i) rows[i] = kEndRow;
  const char* p = text;
  // Each pass reads one row: "3:98:1" becomes class 3, course length 98, lane 1. Any break from
  // the loop means the listing failed; success leaves by the return.
  for (int n = 0;; ++n) {
    while (*p == ' ') ++p;
    // An empty listing also succeeds and gives an empty table.
    if (*p == 0) return true;
    char* end = nullptr;
    const long c = std::strtol(p, &end, 10);
    if (end == p || *end != ':') break;
    p = end + 1;
    const long len = std::strtol(p, &end, 10);
    if (end == p || *end != ':') break;
    p = end + 1;
    const long lane = std::strtol(p, &end, 10);
    // The last row is kept back as an end row, so a table holds at most kOthcarTableRows - 1 cars
    // and a longer listing is refused, not cut short.
    if (end == p || n >= kOthcarTableRows - 1) break;
    p = end;
    rows[n] = HamOthcarTable{int32_t(c), int16_t(len), int8_t(lane)};
  }
  // Rows read before the failure are wiped too, so a quest gets the whole table or no cars.
  for (int i = 0; i < kOthcarTableRows; ++i) rows[i] = kEndRow;
  return false;
}

// Taking the listing by reference lets N be deduced, so a table added to a listing is picked up
// without a count to maintain.
template <size_t N>
void FillSet(const TableListing (&listing)[N], HamOthcarTable (*set)[kOthcarTableRows], const char* name) {
  // Tables without a listing need this as well. Static storage starts at zero, and a zero row has
  // length 0 and lane 0, which EndRow would take for a real car.
  for (int t = 0; t < kOthcarTables; ++t)
    for (int i = 0; i < kOthcarTableRows; ++i) set[t][i] = kEndRow;
  // The range is tested before Fill, so a wrong table number never indexes the set. One bad
  // listing is reported and the others are still made.
  for (const TableListing& l : listing)
    if (l.table < 0 || l.table >= kOthcarTables || !Fill(l.rows, set[l.table]))
      std::fprintf(stderr, "quest traffic: %s table %d cannot be made\n", name, l.table);
}

// Fills both sets from its constructor, before main. The arrays are defined in this same file, but
// the order against static initialisers in other files is not fixed, so those must not read the
// tables.
struct Expansion {
  Expansion() {
    FillSet(kCvtTables, ham_othcar_table, "ham_othcar_table");
    FillSet(kOldTables, ham_othcar_table_old, "ham_othcar_table_old");
  }
};
const Expansion expansion;

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Spawner
// ---------------------------------------------------------------------------------------------

namespace {

// The search for a free event starts here and ends at EV_CAR24. ActivateOthcarHAM and
// FinishOthcarHAM scan the same range, so the three must change together.
constexpr int32_t kFirstQuestCar = 13;  // the quest cars use the traffic's car events
constexpr EvFuncID kBehaviourTraffic = 84;
// Marks a car as belonging to the quest. GenerateOthcarHAM sets it, ActivateOthcarHAM and
// FinishOthcarHAM pick their cars by it, and the latter clears it.
constexpr uint8_t kAi3QuestCar = 1u << 2;
constexpr int16_t kQuestWait = 18;
constexpr int16_t kBlinkIn = 60;
constexpr int16_t kVanishWait = 60;
// With kSpawnFar this makes a window ahead of the player. At course length 100, rows from 130 to
// 150 are placed, 129 is passed over and 151 waits.
constexpr int32_t kSpawnNear = 30;  // a row closer ahead than this is passed over
constexpr int32_t kSpawnFar = 50;   // a row further ahead waits
constexpr TAG_stage_unique_name kNewYearStage = 26;

void (*s_recorder)(const char*) = nullptr;

tagEVWORK_CAR& Player() { return evwork_car[0]; }
// Only state 2 counts as running, while GenerateOthcarHAM takes only state 0 as free. An event in
// some other state is neither reused nor changed.
bool Running(int32_t ev) { return CheckEventOpen(ev) == 2; }
// Makes no range check; callers here pass events from kFirstQuestCar to EV_CAR24.
tagEVWORK_CAR& Car(int32_t ev) { return evwork_car[ev - EV_CAR01]; }
bool EndRow(const HamOthcarTable& r) { return r.len < 0 || r.lane < 0; }

HamOthcarTable (*TableSet())[kOthcarTableRows] {
  return GetGameVer() == 1 ? ham_othcar_table_old : ham_othcar_table;
}

// The stored number is one above the table's index, so that 0 can mean no table: 4 selects table
// 3. Null tells callers there is nothing to spawn.
HamOthcarTable* Table() {
  const int32_t t = quest_work.quest_traffic_tbl - 1;  // 0: none
  return t >= 0 && t < kOthcarTables ? TableSet()[t] : nullptr;
}

// The model and colour of a row's car on event `ev`.
void ModelOf(int32_t car_class, int32_t ev, int32_t* model, int32_t* colour) {
  // Cars placed at once share truck colour 2; otherwise the event number's parity alternates
  // between 0 and 1.
  const bool at_once = (quest_work.traffic_flags & kOthcarAtOnce) != 0;
  const int32_t truck_colour = at_once ? 2 : ev % 2;
  // Everything follows from the class and the event number, with no random choice, so the same
  // event gives the same car under the same stage, version and flags.
  switch (car_class) {
    case 0: case 1:
      *model = 23;
      *colour = truck_colour;
      return;
    case 2:
      *model = 11;
      *colour = ev % 3;
      return;
    case 3: case 4: {
      // The stage comes from the player's place, and decides between the two sedan lists. For
      // event 13 on an ordinary stage, 13 % 7 = 6 gives model 18 in colour 1; when GetGameVer() is
      // 1, 13 % 6 = 1 gives model 14 in colour 1.
      const TAG_stage_unique_name u = GetStageUniqueNum(TAG_stage_name(Player().place.stage));
      const int32_t* list = u == kNewYearStage ? sedan_mdl_tbl_newy : sedan_mdl_tbl;
      *model = list[ev % (GetGameVer() == 1 ? 6 : 7)];
      *colour = *model == 18 ? ev % 2 : *model == 23 ? truck_colour : ev % 3;
      return;
    }
    default:
      *model = 24;
      *colour = ev % 3;
      return;
  }
}

}  // namespace

// Counters are kept beside the car's work, one set per car event, and outlive the car.
// GenerateOthcarHAM therefore sets them again for each new quest car.
QuestCarCounters& GetQuestCarCounters(int32_t event) {
  static QuestCarCounters counters[EV_CAR24 - EV_CAR01 + 1];
  static QuestCarCounters none;
  // An event outside the range gets a shared spare, cleared at every call, so the caller always
  // has a valid reference and what it writes there is not kept.
  if (event < EV_CAR01 || event > EV_CAR24) return none = QuestCarCounters{};
  return counters[event - EV_CAR01];
}

// Passing null turns recording off.
void SetQuestTrafficRecorderForTest(void (*recorder)(const char* line)) { s_recorder = recorder; }

// Without a recorder nothing is formatted. Lines longer than 159 characters are cut by vsnprintf.
void RecordQuestTrafficCall(const char* fmt, ...) {
  if (!s_recorder) return;
  char line[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  s_recorder(line);
}

// Clearing the table number is enough to stop ExecOthcarHAM, as Table() then returns null.
void InitQuestTraffic() {
  quest_work.quest_traffic_tbl = 0;
  quest_work.traffic_index = 0;
}

const HamOthcarTable* GetQuestTrafficTable() { return Table(); }

// Takes a table number with flag bits above it. The whole value is stored, since ModelOf,
// ExecOthcarHAM and GenerateOthcarHAM test the flags later, when cars are made.
void SetOthcarHAM(long n) {
  RecordQuestTrafficCall("SetOthcarHAM %ld", n);
  QuestInfoWork& q = quest_work;
  q.traffic_flags = int32_t(n);
  const long t = n & kOthcarTableMask;
  if (t < kOthcarTables) {
    q.quest_traffic_tbl = int32_t(t) + 1;
  } else {
    q.quest_traffic_tbl = 0;
    std::fprintf(stderr, "quest traffic: no table %ld (there are %d); no quest cars\n", t, kOthcarTables);
  }
  // The new table starts from its first row, and the traffic counts as not started until
  // ActivateOthcarHAM.
  q.traffic_index = 0;
  q.traffic_active = 0;
  HamOthcarTable* rows = Table();
  if (!rows || !(n & kOthcarAtOnce)) return;
  // Distance to the player is not checked here. The loop stops when no event is free, and the
  // remaining rows are not tried again, because ExecOthcarHAM ignores tables placed at once.
  for (int i = 0; i < kOthcarTableRows && !EndRow(rows[i]); ++i)
    if (!GenerateOthcarHAM(&rows[i])) break;
}

// Each call continues from traffic_index and places every row now inside the window, so cars side
// by side at one length appear together if events are free. The rows must be in course-length
// order, since the first one too far ahead ends the loop.
void ExecOthcarHAM() {
  QuestInfoWork& q = quest_work;
  HamOthcarTable* rows = Table();
  if (!rows || (q.traffic_flags & kOthcarAtOnce)) return;
  const int32_t len = Player().place.cslen;
  while (q.traffic_index >= 0 && q.traffic_index < kOthcarTableRows) {
    HamOthcarTable& r = rows[q.traffic_index];
    if (EndRow(r)) break;
    // A row the player has come too close to is dropped for good, so no car appears right in front
    // of the player.
    if (r.len < len + kSpawnNear) {
      ++q.traffic_index;
      continue;
    }
    // The index stays put when the row is too far or no event is free, so the next call tries the
    // same row again.
    if (r.len > len + kSpawnFar || !GenerateOthcarHAM(&r)) break;
    ++q.traffic_index;
  }
}

// Returns 0 only when no car event is free, which makes callers stop. A null row or a place
// without sampling data returns 1, so the row is skipped and does not block those after it.
int32_t GenerateOthcarHAM(HamOthcarTable* row) {
  if (!row) return 1;
  int32_t ev = -1;
  // An event still being destructed is passed over even if it already reads as closed.
  for (int32_t e = kFirstQuestCar; e <= EV_CAR24 && ev < 0; ++e)
    if (CheckEventOpen(e) == 0 && !CheckEventDestructing(e)) ev = e;
  if (ev < 0) return 0;
  const tagEVWORK_CAR& pl = Player();
  // Starts from a copy of the player's place so that the stage and the other fields carry over;
  // only the course length and lane are replaced.
  OnRoadPlace place = pl.place;
  place.cslen = row->len;
  place.lane = int8_t(row->lane + 1);
  _D3DVECTOR3 pos{}, angle{};
  float speed = 0.0f;
  // Sampled before the event is opened, so a place that cannot be found leaves no open event
  // without a car.
  if (GetSamplingData(&place, 0, &pos, &angle, &speed) != 1) return 1;
  EventOpen(ev, kBehaviourTraffic);
  int32_t model = 0, colour = 0;
  ModelOf(row->car_class, ev, &model, &colour);
  tagEVWORK_CAR& car = Car(ev);
  // The car's total course length counts from the player's course-length base, as every car's
  // does: from the player's total it would stand ahead by the player's own course length and
  // could never be passed.
  const uint16_t total = uint16_t(pl.cslen_offset + row->len);
  SetOthcarWork(&car, ev, model, int8_t(colour), pos, angle, speed, &place, 0, total);
  // Must follow SetOthcarWork, which was handed the sampled speed: the car stands still until the
  // quest traffic is started.
  car.speed = 0.0f;
  car.kmh = 0;
  tagOthCarCtrlInfo& ai = car.othcar_ctrl;
  QuestCarCounters& counters = GetQuestCarCounters(ev);
  counters.wait[0] = counters.wait[1] = kQuestWait;
  counters.number = ev * 37;
  ai.blink_count = kBlinkIn;
  ai.ai_flags3 |= kAi3QuestCar;
  if (quest_work.traffic_flags & kOthcarSecondFlag) ai.ai_flags3 |= kAi3QuestFigure;
  car.info_c = uint32_t(row->car_class);
  return 1;
}

// Starts only the marked cars that are running at this moment; the flag set at the end lets other
// code ask whether the start has happened.
void ActivateOthcarHAM() {
  RecordQuestTrafficCall("ActivateOthcarHAM");
  for (int32_t ev = kFirstQuestCar; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR& car = Car(ev);
    if (!(car.othcar_ctrl.ai_flags3 & kAi3QuestCar)) continue;
    float s = 0.0f;
    // Only the speed is wanted, so position and angle are passed as null. If sampling fails the
    // car keeps its speed, but its first wait is still cleared below.
    if (GetSamplingData(&car.place, 0, nullptr, nullptr, &s) == 1) {
      car.speed = s;
      // The product is truncated: a speed of 0.5 gives 108.36, stored as 108.
      car.kmh = int32_t(s * 216.72f);
    }
    GetQuestCarCounters(ev).wait[0] = 0;
  }
  quest_work.traffic_active = 1;
}

// Reads 0 after SetOthcarHAM and 1 after ActivateOthcarHAM. FinishOthcarHAM does not change it;
// the next SetOthcarHAM does.
int32_t IsActivateOthcarHAM() { return quest_work.traffic_active; }

// No event is closed here. Each quest car is told to vanish with a timer of 60 and loses its quest
// mark, so a later start or finish no longer picks it up.
void FinishOthcarHAM() {
  RecordQuestTrafficCall("FinishOthcarHAM");
  for (int32_t ev = kFirstQuestCar; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagOthCarCtrlInfo& ai = Car(ev).othcar_ctrl;
    if (!(ai.ai_flags3 & kAi3QuestCar)) continue;
    ai.ai_flags |= kOthAiVanish;
    ai.vanish_timer = kVanishWait;
    // The cast is needed because ~ works on a promoted int: ~4 is -5, which becomes the byte 251
    // and clears only that bit.
    ai.ai_flags3 &= uint8_t(~kAi3QuestCar);
  }
  // With no table selected, ExecOthcarHAM places no further cars, even if rows were left.
  quest_work.quest_traffic_tbl = 0;
  quest_work.traffic_index = 0;
}

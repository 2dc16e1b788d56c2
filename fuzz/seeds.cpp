// Writes the seed corpus of every fuzz target (fuzz/corpus/<target>/seed-*) from the fixture
// writers: valid files of each format and the broken forms the tests use. Inputs that once found
// a defect live beside them as found-* files and are not touched here.
//
//   fuzz_seeds <corpus folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "testsupport/adx_writer.h"
#include "chara/zr4m.h"
#include "testsupport/chara_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/byte_builder.h"
#include "testsupport/gzip_writer.h"
#include "core/mode.h"
#include "testsupport/link_memory.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/room_cubemap_writer.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/heart_line_writer.h"
#include "testsupport/coli_writer.h"
#include "testsupport/movie_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/picture_writer.h"
#include "testsupport/sample_attract.h"
#include "testsupport/ranking_file_writer.h"
#include "testsupport/scene_writer.h"
#include "testsupport/scnenv_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/sprani_writer.h"
#include "testsupport/sprset_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

using namespace testsupport;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once by main from its argument before the seed groups run; the path of each seed is built
// below it, and the removal of old seeds walks the same folder.
std::filesystem::path g_root;
// Counts Seed calls, not files on disk: two seeds with the same target and name would count twice
// and leave one file, since the second overwrites the first.
int g_count = 0;

// Writes one input as <root>/<target>/seed-<name>. The "seed-" prefix is what main matches when it
// clears old seeds, so a file written without it would outlive the seed that made it. The target's
// folder is made on demand, and one that already exists is left as it is. Names must be unique
// within a target, because opening truncates.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = g_root / target;
  std::filesystem::create_directories(dir);
  std::ofstream f(dir / ("seed-" + name), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ++g_count;
}

void Seed(const std::string& target, const std::string& name, const std::string& text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}

// Keeps the first n bytes; an n at or past the end returns the whole buffer. Callers write n as
// size() - k, so with a buffer shorter than k the subtraction wraps to a huge value and nothing is
// cut at all. The buffer is taken by value, so the caller's copy stays whole for later seeds.
Bytes Cut(Bytes b, size_t n) {
  b.resize(n < b.size() ? n : b.size());
  return b;
}

// The pieces must be in the number and order in which the target takes them from fuzz::Pieces; a
// swapped pair still makes a file, but each reader then gets the other's data.
Bytes Join(const std::vector<Bytes>& pieces) { return fuzz::JoinPieces(pieces); }

void GzSeeds() {
  const Bytes data = PatternBytes(3000, 7);
  // Sets the optional parts a gzip header can carry (extra field, name, comment and header
  // checksum), so a reader has to step over all of them before it reaches the packed data.
  GzipOptions named;
  named.name = "table.bin";
  named.comment = "fixture";
  named.extra = {1, 2, 3, 4};
  named.header_crc = true;
  const Bytes sized = SizedGzip(data);
  // The unpacker and the file loader get the same inputs, so a new broken form added in this loop
  // reaches both.
  for (const char* t : {"gz", "file_load"}) {
    Seed(t, "sized", sized);
    Seed(t, "sized_named", SizedGzip(data, named));
    Seed(t, "plain_member", GzipMember(data));
    Seed(t, "empty_data", SizedGzip({}));
    Seed(t, "size_letters", SizedGzipWithSizeText(data, "30a0"));
    // The size text says 100 while the member unpacks to 3000 bytes, so output sized by the text
    // alone would be overrun.
    Seed(t, "size_too_small", SizedGzipWithSizeText(data, "100"));
    Seed(t, "truncated", Cut(sized, sized.size() / 2));
    Seed(t, "header_only", Cut(sized, 20));
  }
  Seed("file_load", "plain_text", std::string("not packed at all\n"));
}

// Two targets take the same blocks in different framing: xmt_blocks gets three pieces, the first
// being the opening 20 bytes of the whole file, while xmtset gets only the model and texture
// blocks.
void XmtSeeds() {
  for (int textures : {0, 2}) {
    const XmtModelSet set = SampleXmtModelSet(textures);
    const Bytes model = BuildXmtModelBlock(set), texture = BuildXmtTextureBlock(set);
    const Bytes file = BuildXmtFile(set);
    const std::string n = "sample_" + std::to_string(textures);
    Seed("xmt_blocks", n, Join({Cut(file, 20), model, texture}));
    Seed("xmt_blocks", n + "_truncated", Join({Cut(file, 20), Cut(model, model.size() / 2), Cut(texture, 40)}));
    Seed("xmtset", n, Join({model, texture}));
    Seed("xmtset", n + "_truncated", Join({Cut(model, model.size() - 8), texture}));
  }
}

// The databases go in unpacked, because the target itself writes them through WritePacked before
// it starts the loader.
void ObjectDbSeeds() {
  Seed("object_db", "three", BuildObjectDb({{"A_OBJ", 0x10001}, {"CAR_00", 0x20000}, {"0LOD", 3}}));
  Seed("object_db", "empty", BuildObjectDb({}));
  const Bytes db = BuildObjectDb({{"ZZ", 1}});
  Seed("object_db", "truncated", Cut(db, db.size() - 3));
}

void MorphSeeds() {
  ByteBuilder b;
  // The table opens with its record count. Each record is three words and then floats, the third
  // word saying how many: 3 with three floats behind it, then 1 with one.
  b.U32(2);
  b.U32(0).U32(2).U32(3).F32(0.0f).F32(1.5f).F32(2.25f);
  b.U32(1020).U32(10).U32(1).F32(3.0f);  // runs past the table's end
  Seed("morph", "two_records", b.bytes());
  ByteBuilder huge;
  // The key count also tests the size arithmetic: 0x40000000 keys of 4 bytes are 0x100000000
  // bytes, which is 0 in 32 bits, so a check made on a wrapped product would let the record
  // through.
  huge.U32(1).U32(0).U32(1).U32(0x40000000).F32(1.0f);  // a key count past the file
  Seed("morph", "key_count_past_end", huge.bytes());
}

// A valid set that each caller receives as a fresh copy. The broken forms change one field of it,
// so a refusal can be traced to that field.
SprsetDesc TwoColours() {
  SprsetDesc d;
  d.textures.push_back(SolidTexture(4, 4, 0xFFFF0000));
  d.textures.push_back(SolidTexture(5, 3, 0xFF00FF00));
  d.cells = {{1, 2, 3, 30, 8}, {0, 0, 0, 16, 16}};
  d.displays = {{{0, 10, 20, 0}, {1, 40, 0, 3}}};
  return d;
}

void SprsetSeeds() {
  Seed("sprset", "two_colours", BuildXstPack(TwoColours()));
  SprsetDesc magic = TwoColours();
  magic.break_magic = true;
  Seed("sprset", "bad_magic", BuildXstPack(magic));
  SprsetDesc tables = TwoColours();
  // Close to the top of the signed 32-bit range: adding 16 or more passes 0x7FFFFFFF, so a bounds
  // check that adds a size to this offset in int32_t would overflow.
  tables.scrtbl_ofs_override = 0x7FFFFFF0;
  Seed("sprset", "clip_table_outside", BuildXstPack(tables));
  SprsetDesc odd = TwoColours();
  odd.scrtbl_ofs_override = 34;  // inside the pack, off the word grid
  Seed("sprset", "clip_table_misaligned", BuildXstPack(odd));
  SprsetDesc huge = TwoColours();
  // The count claims 5000 textures while the pack holds two, so a reader that trusts it walks past
  // the texture table.
  huge.nb_tex_override = 5000;
  Seed("sprset", "texture_count", BuildXstPack(huge));
}

AetSceneW OneScene() {
  AetSceneW s;
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  f.entries = {{0, 0, 0, 16, 16}};
  s.footages = {f};
  AetCompW inner;
  inner.w = 64, inner.h = 64;
  AetLayerW foot;
  foot.source = 0;
  foot.markers = 2;
  foot.curves[2] = {{0, 10}, {30, 50, 1, 1}};
  inner.layers = {foot};
  AetCompW root;
  root.w = 640, root.h = 480, root.end = 60;
  AetLayerW l;
  l.kind = 2;
  l.source = 0;
  l.curves[7] = {{0, 100}, {60, 0}};
  // Copied after foot is filled, so it carries the same source, markers and curve and differs only
  // in its parent. Layer l must stay first in root.layers for the parent index 0 to mean it.
  AetLayerW child = foot;
  child.parent = 0;
  root.layers = {l, child};
  // The order gives the compositions their numbers: inner is 0 and root is 1. Swapping them
  // changes what an index stored in a layer refers to.
  s.comps = {inner, root};
  return s;
}

void SpraniSeeds() {
  const Bytes aet = BuildAetContent({OneScene(), OneScene()});
  Seed("sprani_aet", "two_scenes", aet);
  // Integer arithmetic rounds down, so 1000 bytes would be cut to 666.
  Seed("sprani_aet", "truncated", Cut(aet, aet.size() * 2 / 3));

  HrcModelW md;
  md.nodes = {{0, 0, 1, -1}, {0, 0, -1, -1}};
  HrcShapeW sh;
  sh.points = {{{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}}};
  sh.uv = {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}};
  md.shapes = {sh};
  md.materials = {{0x45, 0, 0}};
  md.textracks = {{0}};
  HrcMotionW mo;
  // A pack has a fixed number of curve slots, 10 for a node, 18 for a material and 8 for a
  // texture. Slots not set here stay as empty curves, so the seed also covers channels without
  // keys.
  std::vector<AnimCurve> node(10);
  node[0] = {{0.0f, 0.0f}, {1.0f, 100.0f}};
  node[9] = {{0.0f, 1.0f}};
  // One pack for each of the model's two nodes; below, one for its single material and one for its
  // single texture track. The counts have to agree with the model, since both files are loaded as
  // a pair.
  mo.node_packs = {node, node};
  std::vector<AnimCurve> mat(18);
  mat[16] = {{0.0f, 0.25f}};
  mo.material_packs = {mat};
  mo.texture_packs = {std::vector<AnimCurve>(8)};
  const Bytes model = BuildHrcModelContent({md}), motion = BuildHrcMotionContent({mo});
  Seed("sprani_hrc", "two_nodes", Join({model, motion}));
  Seed("sprani_hrc", "truncated", Join({Cut(model, model.size() - 12), Cut(motion, motion.size() / 2)}));
}

// The car step's light table: a few whole records, a table cut in a record, one past 128 records
// and a record holding a NaN.
void SelCarLightSeeds() {
  std::vector<SunRecordDesc> sun[3];
  // The ranges follow on without a gap: 0 to 9, 10 to 19 and 20 to 29. All three records go into
  // list 0.
  for (int i = 0; i < 3; ++i) {
    SunRecordDesc r;
    r.start_cslen = uint16_t(i * 10);
    r.end_cslen = uint16_t(i * 10 + 9);
    r.start.intensity = float(i + 1);
    sun[0].push_back(r);
  }
  const Bytes table = BuildSunTable(sun);
  // This target takes bare records, so the table's 12 bytes of list offsets are skipped and three
  // records of 176 bytes are kept: bytes 12 up to 540. It relies on list 0 being laid out directly
  // behind the offsets.
  const Bytes records(table.begin() + 12, table.begin() + 12 + 3 * 176);
  Seed("sel_car_light", "three_records", records);
  // 264 bytes: the first record whole and the first half of the second.
  Seed("sel_car_light", "half_record", Cut(records, 176 + 88));
  Bytes many;
  // 43 copies of three records make 129, the smallest number of whole copies that goes past 128.
  for (int i = 0; i < 43; ++i) many.insert(many.end(), records.begin(), records.end());
  Seed("sel_car_light", "over_128_records", many);
  Bytes nan = records;
  const uint32_t quiet_nan = 0x7FC00000u;
  // Overwrites the float at byte 48 of the second record, so the first is still good when the
  // reader comes to it. The bits are copied as bytes because the buffer holds no float objects.
  std::memcpy(nan.data() + 176 + 48, &quiet_nan, 4);
  Seed("sel_car_light", "nan_record", nan);
}

void ScnEnvSeeds() {
  std::vector<FogRecordDesc> fog[3];
  std::vector<SunRecordDesc> sun[3];
  FogRecordDesc fr;
  fr.start_cslen = 0, fr.end_cslen = 100;
  fr.end.red = 0;
  // A skipped record stands first in list 0, so the reader has to pass over it to find the first
  // usable one.
  FogRecordDesc skip;
  skip.skip = true;
  fog[0] = {skip, fr};
  fog[1] = {fr};
  SunRecordDesc sr;
  // Start and end are equal, a range of length 0: a blend share computed over end - start has a
  // zero divisor here.
  sr.start_cslen = 10, sr.end_cslen = 10;
  sun[0] = {sr, sr};
  sun[2] = {sr};
  std::vector<PointLightDesc> lights(3);
  // A negative intensity, next to a light left at its defaults and one at z = -30, which lies
  // ahead of the camera that the target points along -z.
  lights[1].intensity = -100.0f;
  lights[2].position[2] = -30.0f;
  const Bytes f = BuildFogTable(fog), s = BuildSunTable(sun), l = BuildPointLightTable(lights);
  Seed("scnenv", "tables", Join({f, s, l}));
  // Each table is cut differently: the fog table loses its last 176 bytes, one record; the sun
  // table keeps only its three offsets with no records behind them; the light table loses its last
  // 44 bytes.
  Seed("scnenv", "no_end_records", Join({Cut(f, f.size() - 176), Cut(s, 12), Cut(l, l.size() - 44)}));
  // Lists 1 and 2 of the fog table begin inside list 0's record.
  Bytes shared = f;
  // 196: past the 12 bytes of offsets and the first record of 176, then 8 bytes into the second
  // record of list 0. The words at bytes 4 and 8 are the offsets of lists 1 and 2.
  const uint32_t inside = 12 + 176 + 8;
  std::memcpy(shared.data() + 4, &inside, 4);
  std::memcpy(shared.data() + 8, &inside, 4);
  Seed("scnenv", "lists_overlap", Join({shared, s, l}));
}

void InputScriptSeeds() {
  Seed("input_script", "example",
       std::string("# boot\n0-119     0\n100       0      coin1=2\n120-299   0x10   9=255   8=-127\n"
                   "300       0x44\n301-      0x8000000  10=255 coin2=255\n"));
  Seed("input_script", "bad_line", std::string("0-10 0x10 17=5\n"));
  std::string coins;
  // All 64 lines fall on frame 5, and each adds 255 to both coin inputs. Summed, that is 16320 for
  // each, far more than a byte holds.
  for (int i = 0; i < 64; ++i) coins += "5 0 coin1=255 coin2=255\n";
  Seed("input_script", "many_coins_one_frame", coins);
}

// Every input here starts with six bytes, the mode and five more; the answer or the raw wire data
// begins at the seventh. A seed that leaves out one of the six shifts all that follows.
void JvsSeeds() {
  // Sealed answers (mode 0x80): node 0, status 1, then the reports.
  Seed("jvs", "node_info", Bytes{0x80, 0, 0, 0, 0, 0, 0x00, 0x01, 1, 'I', 'O', 0, 1, 0x13, 1, 0x20, 1, 0x10,
                                  1, 0x01, 2, 12, 0, 0x02, 2, 0, 0, 0x03, 8, 10, 0, 0x00});
  Seed("jvs", "inputs", Bytes{0x81, 1, 16, 2, 3, 1, 0x00, 0x01, 1, 0x80, 0x00, 0x00, 1, 0x00, 0x05, 1, 0x12,
                               0x34, 0x56, 0x78, 0x9A, 0xBC, 1, 0x00, 1, 0});
  Seed("jvs", "outputs", Bytes{0x82, 0, 0, 0, 0, 0, 0x00, 0x01, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Seed("jvs", "maker", Bytes{0x83, 3, 0, 0, 0, 0, 0x00, 0x01, 1, 7, 7, 1});
  // Raw wire bytes: a whole packet with an escape, and one cut inside its escape.
  Seed("jvs", "wire_escaped", Bytes{0x00, 0, 0, 0, 0, 0, 0xE0, 0x00, 0x04, 0x01, 0x01, 0xD0, 0xDF, 0xE5});
  // The length byte announces 4 bytes, but only 0x01 and the escape mark 0xD0 follow. The mark
  // says that the next byte is coded, and there is none.
  Seed("jvs", "wire_cut", Bytes{0x00, 0, 0, 0, 0, 0, 0xE0, 0x00, 0x04, 0x01, 0xD0});
}

void BackupSeeds() {
  Seed("backup", "blank_sealed", Bytes{1});
  Bytes sram(0x8000, 0xFF);
  Seed("backup", "erased_sealed", Join({Bytes(0x2000, 0xFF), sram, Bytes{}}));
  ByteBuilder file;
  file.U32(0).Zeros(64);
  Bytes b = {0};
  const Bytes rest = Join({Bytes(64, 0x11), Bytes(256, 0x22), file.bytes()});
  // The leading byte stands in front of the joined pieces and is not one of them, so it is placed
  // first and the joined bytes are appended behind it.
  b.insert(b.end(), rest.begin(), rest.end());
  Seed("backup", "patterned_unsealed", b);
}

void VpSeeds() {
  Seed("vp_translate", "transform",
       std::string("!!VP1.0\nDP4 o[HPOS].x, c[0], v[OPOS];\nDP4 o[HPOS].y, c[1], v[OPOS];\n"
                   "DP4 o[HPOS].z, c[2], v[OPOS];\nDP4 o[HPOS].w, c[3], v[OPOS];\nMOV o[COL0], v[COL0];\nEND\n"));
  Seed("vp_translate", "relative",
       std::string("!!VP1.1\nOPTION NV_position_invariant;\nARL A0.x, v[1].x;\nMOV o[TEX0], c[A0.x + 4];\n"
                   "MAD R11.z, c[3].x, v[3], -c[3].y;\nMOV o[FOGC].x, R11.z;\nEND\n"));
  // Each index is one past the last that a VP1.0 program may use: constants run to c[95],
  // temporaries to R11 and attributes to v[15].
  Seed("vp_translate", "bad_register", std::string("!!VP1.0\nMOV o[HPOS], c[96];\nMOV R12, v[16];\nEND\n"));
  // Read from the source tree when the seeds are written, so this seed changes with the viewer's
  // own program.
  Seed("vp_translate", "plinth_pppv", ReadFileBytes(std::string(RACER_SOURCE_DIR) + "/tools/plinth/pppv.asm"));
  Seed("vp_translate", "no_end", std::string("!!VP1.0\nMOV o[HPOS], v[OPOS];\n"));
}

void FpSeeds() {
  Seed("fp_translate", "declared",
       std::string("!!FP1.0\nDECLARE a = {1, -2.5, 3e-1, 4};\nDECLARE b;\nTEX R0, f[TEX0], TEX0, 2D;\n"
                   "TXP H1, f[TEX1], TEX1, CUBE;\nMADR_SAT R0.xyz, R0, a, p[3];\nMULH R0.w, H1.x, b;\n"
                   "MOV o[COLR], R0;\nEND\n"));
  Seed("fp_translate", "swizzles", std::string("!!FP1.0\nADD R1.xy, R1, f[COL0];\nMOV R2, R1.x;\n"
                                               "MOVR o[COLR].xyz, -f[TEX3].wzyx;\nMOVH o[COLR].w, f[FOGC].x;\nEND\n"));
  Seed("fp_translate", "plinth_ppctf", ReadFileBytes(std::string(RACER_SOURCE_DIR) + "/tools/plinth/ppctf.asm"));
  Seed("fp_translate", "no_output", std::string("!!FP1.0\nMOV R0, f[WPOS];\nKIL EQ.x;\nEND\n"));
}

void RoomSeeds() {
  // The 4 x 4 face size must agree with the size the target passes to loadCubemapTexture; with
  // another size here, even the good file would not match what is read.
  Seed("room_cubemap", "six_faces", testsupport::RoomCubeMapFile(4, 4));
  // The broken forms are named by their position in the list, so inserting one in the middle
  // renames those behind it.
  int n = 0;
  for (const testsupport::BrokenRoomFile& b : testsupport::BrokenRoomFiles(4, 4))
    Seed("room_cubemap", "broken_" + std::to_string(n++), b.bytes);
}

}  // namespace

void CsbSeeds() {
  SoundPack p;
  p.AddCue(0, 0, ToneWave(440, 0.02, 0.5, 8000));
  p.AddCue(1, 1, ToneWave(300, 0.02, 0.5, 8000, 2)).layers[0].gain = 0.5f;
  // The reference matters: with plain auto the cue would be copied, and the two curves set below
  // would never reach the pack.
  auto& engine = p.AddCue(2, 2, ToneWave(100, 0.02, 0.5, 8000));
  engine.layers[0].gain_curve = {{0, 1}, {600, 0}};
  engine.layers[0].pitch_curve = {{0, 0}, {1000, 3000}};
  p.waves[1].loop_start = 20;
  p.waves[1].loop_end = 100;
  Seed("csb", "three_kinds", WriteSoundPack(p));
  Seed("csb", "overlap", WriteBrokenSoundPack(p, SoundPackFault::kOverlap));
  Seed("csb", "wave_past_end", WriteBrokenSoundPack(p, SoundPackFault::kWaveDataPastEnd));
  Seed("csb", "truncated", WriteBrokenSoundPack(p, SoundPackFault::kTruncated));
}

void AdxSeeds() {
  AdxMusic m;
  m.rate = 8000;
  m.channels = 2;
  m.notes = {{440, 0.05}, {0, 0.02}, {660, 0.05}};
  Seed("adx", "stereo_melody", WriteAdx(m));
  Seed("adx", "mono_tone", AdxTone(300, 0.1, 1, 11025));
  Seed("adx", "truncated", WriteBrokenAdx(m, AdxFault::kTruncated));
  Seed("adx", "cut_in_header", WriteBrokenAdx(m, AdxFault::kCutInHeader));
  Seed("adx", "not_adx", WriteBrokenAdx(m, AdxFault::kNotAdx));
}

void CourseTableSeeds() {
  const Bytes table = CourseTableBytes(ShortCourseTable());
  Seed("course_table", "short_course", table);
  Seed("course_table", "short", Cut(table, table.size() - 1));
  // The initial entry (row 15, first half) names course record 30 and place 15.
  Bytes records = table;
  const uint32_t place = 15, course = 30;
  // Rows are 120 bytes long, so row 15 starts at byte 1800. The place goes there and the course
  // record number into the next word, at 1804.
  std::memcpy(records.data() + 15 * 120, &place, 4);
  std::memcpy(records.data() + 15 * 120 + 4, &course, 4);
  Seed("course_table", "out_of_range", records);
}

void CharaSeeds() {
  CharaFileSpec c;
  c.rigid = {{0, 1}, {2, 3}};
  c.skin = {{{0, 1, 2}, 4}};
  c.bone_refs = {0, 1, 2};
  const Bytes chara = CharaFile(c);
  const Bytes table = SampleMotionTable();
  Seed("chara_tables", "sample", Join({chara, table}));
  Seed("chara_tables", "cut", Join({Cut(chara, chara.size() - 8), Cut(table, table.size() - 4)}));
  // Changed only after the bytes of the first two seeds were built, so those keep the valid count
  // of 4.
  c.skin[0].bone_num = 7;  // more bones than a skinned part holds
  Seed("chara_tables", "skin_bone_count", Join({CharaFile(c), MotionTableFile({}, false)}));
}

void MotionSeeds() {
  // Kind 0 an ordinary tree; kind 1 a two-bone arm and an aim under bone 0.
  BoneSetSpec arms;
  // Nine bones: 0 is the root, 1-2-3-4 is the arm (ik_type 2 at bone 1) and 5-6-7 the aim (ik_type
  // 1 at bone 5). Bone 8 is linked to no parent, so it also covers a bone outside the tree.
  arms.bones.resize(9);
  arms.bones[0].children = {1, 5};
  arms.bones[1].kind = arms.bones[5].kind = 2;
  arms.bones[1].ik_type = 2;
  arms.bones[5].ik_type = 1;
  for (int b : {2, 3, 6}) arms.bones[size_t(b)].kind = 3;
  arms.bones[4].kind = arms.bones[7].kind = 5;
  arms.bones[1].children = {2};
  arms.bones[2].children = {3};
  arms.bones[3].children = {4};
  arms.bones[5].children = {6};
  arms.bones[6].children = {7};
  // Bones 3 and 4 each sit one unit along the first axis from their parent, which gives the arm
  // two segments of length 1; left at zero, the solver would have no lengths to work with.
  arms.bones[3].trans[0] = arms.bones[4].trans[0] = 1.0f;
  arms.bones[3].ik_type = 1;
  const Bytes bones = BoneFile({TreeBoneSet(0, 12, 3), arms});
  MotionSpec walk;
  walk.frame_num = 30;
  walk.flags = kZr4mWideChannels;  // scale masks above 0xFF
  // The number of curves in a channel must equal the number of bits set in its mask: 0x03F has
  // six, 0x038 has three, and 0x038 | 0x1C0 = 0x1F8 has six. Only the last goes above 0xFF and
  // needs the wide-channel flag.
  walk.channels = {{0, 0x03F, {Curve({{0, 1, 0.0f}, {30, 2, 1.0f, 0.5f}}), Constant(0), Constant(0), Constant(0.5f),
                               Curve({{0, 3, 0.0f, 0.1f, 0.2f}, {15, 1, 1.0f}, {30, 0}}), Constant(0)}},
                   {4, 0x038, {Constant(1.5f), Constant(0.5f), Constant(0)}},
                   {7, 0x038 | 0x1C0, {Constant(1), Constant(1), Constant(1), Constant(2), Constant(1), Constant(1)}}};
  MotionSpec still = walk;
  // The flags are assigned, not added to, so the wide-channel flag must be named again for the
  // masks copied from walk.
  still.flags = kZr4mTargetsInParentFrame | kZr4mWideChannels;  // the same tables
  // No frames at all, while the copied curves still have keys up to 30: the case where a position
  // taken as a share of the length would divide by zero.
  still.frame_num = 0;
  const Bytes motions = MotionFile({walk, still, walk});
  Seed("motion_files", "arms", Join({bones, motions}));
  Seed("motion_files", "sample", Join({SampleBoneFile(), SampleMotionFileBytes(4)}));
  Seed("motion_files", "cut", Join({Cut(bones, bones.size() - 20), Cut(motions, motions.size() - 6)}));
  arms.bones[1].ik_type = 3;  // a chain type the solver does not know
  Seed("motion_files", "chain_type", Join({BoneFile({arms, arms}), motions}));
}

// Ghost-car records: a short run, an unchanged stretch and a crash, then each broken form.
void GhostRecordSeeds() {
  using testsupport::GhostBreak;
  testsupport::GhostRecordDesc d;
  // The car moves 8 units along -z per sample until sample 6, at z = -48, and then stands still to
  // the end. The crash at sample 9 falls inside that unchanged stretch.
  for (int i = 0; i < 12; ++i) {
    testsupport::GhostSample s;
    s.pos[2] = -8.0f * float(i < 6 ? i : 6);
    s.crash = i == 9;
    d.samples.push_back(s);
  }
  Seed("ghost_record", "run", testsupport::GhostRecordFile(d));
  const std::pair<GhostBreak, const char*> broken[] = {
      {GhostBreak::kBadCrc, "bad_crc"},           {GhostBreak::kVersion305, "version_305"},
      {GhostBreak::kOversize, "oversize"},        {GhostBreak::kStreamAbove8980, "stream_above_limit"},
      {GhostBreak::kStreamPastFile, "stream_past_file"}, {GhostBreak::kStageOutOfRange, "stage_15"},
      {GhostBreak::kForkOutOfRange, "fork_2"}};
  for (const auto& b : broken) Seed("ghost_record", b.second, testsupport::GhostRecordFile(d, b.first));
}

// Quest line files: the sample file, its cut and padded forms, and nothing at all.
void HeartLineSeeds() {
  using testsupport::HeartLineForm;
  const auto lines = testsupport::SampleHeartLines();
  const Bytes whole = testsupport::HeartLineFileBytes(lines);
  Seed("heart_line", "whole", whole);
  Seed("heart_line", "short_by_one", testsupport::HeartLineFileBytes(lines, HeartLineForm::kShortByOne));
  Seed("heart_line", "long_by_one", testsupport::HeartLineFileBytes(lines, HeartLineForm::kLongByOne));
  Seed("heart_line", "one_record", Bytes(whole.begin(), whole.begin() + 60));
  // The type has to be written out: a bare {} would fit both Seed overloads and not compile.
  Seed("heart_line", "empty", Bytes{});
}

// Attract data sets: three sections with the end marker, without it, a part of a section, and a
// plain (unpacked) list.
void AdvDataSeeds() {
  const Bytes list = testsupport::AdvDataBytes({{0, 100}, {1, 250}, {2, 400}});
  Seed("adv_data", "three", testsupport::SizedGzip(list));
  Seed("adv_data", "no_end_marker", testsupport::SizedGzip(testsupport::AdvDataBytes({{0, 100}, {3, -5}}, false)));
  // The list is cut before it is packed, so the gzip data itself is whole and unpacks without
  // error; only the contents end too early.
  Seed("adv_data", "short_section", testsupport::SizedGzip(Bytes(list.begin(), list.begin() + 40)));
  Seed("adv_data", "plain", list);
}

// Cut-scene files: a scene of every track kind, then each broken form.
void AutosceneSeeds() {
  using namespace testsupport;
  SceneDesc s;
  s.frames = 100;
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0, 0, 0, 5}, {1, 1, 0, 5}}, {{0, 0, 0, 0}}, 35.0f));
  SceneNodeDesc root = SceneNode(1, "ROOT");
  root.children.push_back(SceneNode(2, "KID"));
  s.tracks.push_back(SceneObjectTrack(root));
  s.tracks.push_back(SceneCharaTrack(0, {SceneCharaNodeDesc{}}));
  s.tracks.push_back(SceneCommandTrack(3, {{0, 2, {0x10001}, ""}}));
  Seed("autoscene", "scene", SceneBytes(s));
  const std::pair<SceneBreak, const char*> broken[] = {
      {SceneBreak::kTruncated, "truncated"},          {SceneBreak::kHeaderOnly, "header_only"},
      {SceneBreak::kTrackTableOutside, "table_outside"}, {SceneBreak::kTrackCountHuge, "track_count"},
      {SceneBreak::kKeysOutside, "keys_outside"},     {SceneBreak::kNodeCycle, "node_cycle"},
      {SceneBreak::kChildCountHuge, "child_count"},   {SceneBreak::kNameUnended, "name_unended"},
      {SceneBreak::kCommandSizeZero, "command_size_0"}, {SceneBreak::kCommandUnended, "command_unended"},
      {SceneBreak::kMisaligned, "misaligned"},        {SceneBreak::kZeroRate, "rate_0"},
      {SceneBreak::kCharaLoop, "chara_loop"}};
  // Every broken form is made from the same scene as the good seed, so the two differ by that one
  // fault.
  for (const auto& b : broken) Seed("autoscene", b.second, BrokenSceneBytes(s, b.first));
}

// A race of three set up in GAME (the first byte as fuzz/link_blocks.cpp reads it): cabinets 1 and
// 2 vote, ask for loss time, show the race-start state and send cabinet 0 a driver-change request;
// then the same with the votes, the request and the states out of range.
void LinkVoteSeeds() {
  // The terms are digits with the weights 1, 3 and 24: 1 for the cabinet count, 3 for the mode and
  // 1 for the race set up, giving 1 + 9 + 24 = 34. LinkBlockSeeds uses the first digit alone.
  const uint8_t head = uint8_t(1 + 3 * 3 + 24);  // three cabinets, GAME, race set up
  // Zeroed first, because the blocks are written out as raw memory and fields not set below must
  // have a known value.
  LinkNodeBlock a{}, b{};
  for (LinkNodeBlock* k : {&a, &b}) {
    k->frame = 5;
    k->mode = MODE_GAME;
    k->sync_state = 2;
    k->flags19 = 0x0F;
    k->course_vote = 3;
    k->perf_vote = 1;
    k->loss_time = 1;
    k->flags18 = 7;
  }
  a.owner_id = b.owner_id = a.root_owner_id = b.root_owner_id = 0;
  // Has to come after the loop, which gives both blocks flags18 = 7; only cabinet 1 sends the
  // request, and cabinet 2 keeps the 7.
  a.flags18 = 0;  // a driver-change request for node 0
  a.extend_hit = 0x52;
  a.hit_effect = 0x9A;
  struct Spoil {
    const char* name;
    void (*spoil)(LinkNodeBlock&);
  } spoils[] = {
      {"votes", [](LinkNodeBlock&) {}},
      {"course_vote_negative", [](LinkNodeBlock& k) { k.course_vote = -3; }},
      {"course_vote_high", [](LinkNodeBlock& k) { k.course_vote = 7; }},
      {"perf_vote", [](LinkNodeBlock& k) { k.perf_vote = 5; }},
      {"driver_change_nibbles", [](LinkNodeBlock& k) {
         // Sets every nibble of the request to 15, so that no number packed into the two bytes is
         // in range.
         k.extend_hit = 0xFF;
         k.hit_effect = 0xFF;
       }},
      {"sync_state", [](LinkNodeBlock& k) {
         k.sync_state = 0xFF;
         k.mode = 0xFF;
         std::memset(k.adv_sync, 0xFF, sizeof k.adv_sync);
       }},
  };
  for (const Spoil& s : spoils) {
    // Fresh copies for each seed, so one spoiled field does not carry over into the next. Only
    // cabinet 1's block is spoiled; cabinet 2's stays valid.
    LinkNodeBlock x = a, y = b;
    s.spoil(x);
    // Braces make a vector of one byte with the value head; parentheses would make head zero
    // bytes.
    Bytes bytes{head};
    // The same pair is sent for four frames, cabinet 1 before cabinet 2 in each, the order in
    // which LinkBlockSeeds records them.
    for (int f = 0; f < 4; ++f) {
      for (const LinkNodeBlock* blk : {&x, &y}) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(blk);
        bytes.insert(bytes.end(), p, p + sizeof(LinkNodeBlock));
      }
    }
    Seed("link_blocks", std::string("race_") + s.name, bytes);
  }
}

// Node blocks as cabinet 0 of three receives them while cabinet 1 runs an entry it opened, then
// the same with the owner's fields spoiled as a faulty peer would send them.
void LinkBlockSeeds() {
  LinkMemoryLab lab(3);
  for (int i = 0; i < 3; ++i) {
    CommRaceClear(lab[i]);
    SetVacant(lab[i]);
  }
  lab.Frame(2);
  EntryCallSearch(lab[1]);
  CommMatching_Initialize(lab[1]);
  Bytes frames{1};  // three cabinets
  std::vector<LinkNodeBlock> last(3);
  // The order within a round matters: blocks are received, cabinet 1 steps its entry, cabinet 0's
  // receive buffers are recorded, and only then is new data sent. What cabinet 1 changes in a
  // round can therefore show up in the recording only in a later one.
  for (int f = 0; f < 4; ++f) {
    lab.ReceiveAll();
    CommMatching_WaitEntry(lab[1]);
    for (int n = 1; n < 3; ++n) {
      std::memcpy(&last[size_t(n)], nlCbpRx(lab[0].nl, n), sizeof(LinkNodeBlock));
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&last[size_t(n)]);
      frames.insert(frames.end(), b, b + sizeof(LinkNodeBlock));
    }
    lab.TransAll();
  }
  Seed("link_blocks", "entry_running", frames);
  struct Spoil {
    const char* name;
    void (*spoil)(LinkNodeBlock&, LinkNodeBlock&);
  } spoils[] = {
      {"entrant_count", [](LinkNodeBlock& a, LinkNodeBlock&) { a.entrants = 5; }},
      {"entrant_node", [](LinkNodeBlock& a, LinkNodeBlock&) { a.entrant_node[1] = 7; }},
      {"entrant_rank", [](LinkNodeBlock& a, LinkNodeBlock&) { a.entrant_rank[0] = 4; }},
      {"passage_rank", [](LinkNodeBlock& a, LinkNodeBlock&) { a.passage_rank[3] = 90; }},
      {"root_loop", [](LinkNodeBlock& a, LinkNodeBlock& b) {
         // Cabinet 1 names 2 as its root owner and cabinet 2 names 1, so code that follows the
         // owners from one to the next never arrives at an end.
         a.root_owner_id = 2;
         b.root_owner_id = 1;
       }},
  };
  for (const Spoil& s : spoils) {
    // Starts from the blocks of the last recorded round, when the entry has run longest. Entry 0
    // of last is never filled, as cabinet 0 does not receive from itself here.
    LinkNodeBlock a = last[1], b = last[2];
    s.spoil(a, b);
    Bytes bytes{1};
    for (const LinkNodeBlock* blk : {&a, &b}) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(blk);
      bytes.insert(bytes.end(), p, p + sizeof(LinkNodeBlock));
    }
    Seed("link_blocks", s.name, bytes);
  }
  LinkVoteSeeds();
}

// Ranking files: the three default files; a main file with entries of its own; each broken form
// of the main file and a cut time file (the other pieces empty, refused by their size).
void RankingSeeds() {
  // Puts the default entries in place before any file is built from them.
  defaultrankingdata();
  // The order of the pieces that the target writes out as its main, heart and time files.
  const RankingTable tables[3] = {RankingTable::kMain, RankingTable::kHeart, RankingTable::kTime};
  std::vector<Bytes> good;
  for (RankingTable t : tables) good.push_back(RankingFileBytes(t, RankingEntries(t)));
  Seed("ranking_data", "defaults", Join(good));
  std::vector<RankNode> e = RankingEntries(RankingTable::kMain);
  for (size_t k = 0; k < e.size(); ++k) {
    // Time rises and score falls with k (1000 and 900000, then 1977 and 899689), so the entries
    // are in ranking order by either value. Hearts repeat after 299 and routes after 15, the
    // highest route accepted, as the route_16 form below shows.
    e[k].time = uint32_t(1000 + 977 * k);
    e[k].score = uint32_t(900000 - 311 * k);
    e[k].hearts = int16_t(k % 300);
    e[k].route = uint32_t(k % 16);
  }
  Seed("ranking_data", "main_own_entries", Join({RankingFileBytes(RankingTable::kMain, e), {}, {}}));
  const std::pair<RankingBreak, const char*> broken[] = {
      {RankingBreak::kVersion4, "version_4"},       {RankingBreak::kShortByOne, "short_by_one"},
      {RankingBreak::kLongByOne, "long_by_one"},    {RankingBreak::kUnterminatedName, "unterminated_name"},
      {RankingBreak::kCarKind12, "car_kind_12"},    {RankingBreak::kRoute16, "route_16"},
      {RankingBreak::kTransmission2, "transmission_2"},
  };
  for (const auto& b : broken)
    Seed("ranking_data", std::string("main_") + b.second, Join({RankingFileBytes(RankingTable::kMain, e, b.first), {}, {}}));
  Seed("ranking_data", "time_short_by_one",
       Join({{}, {}, RankingFileBytes(RankingTable::kTime, RankingEntries(RankingTable::kTime), RankingBreak::kShortByOne)}));
}

// Course-object tables: one record of every object kind with its dynamics file, the short course's
// objects, a table without its end record, and the broken dynamics files.
void OsoTableSeeds() {
  std::vector<OsoRecordDesc> kinds = {FlagRecord(0, 0, -10),      BillboardRecord(2, 0, -10), PylonRecord(4, 0, -10),
                                      DynamicRecord(6, 0, -10, 0), DoveRecord(8, 0, -10),      WingRecord(10, 0, -10),
                                      CoinRecord(0, 0, -20),       RingRecord(2, 0, -20),      StarRecord(4, 0, -20),
                                      BombRecord(6, 0, -20),       SlalomPoleRecord(8, 0, -20)};
  OsoRecordDesc moon = FlagRecord(0, 0, -30);
  // Made from a flag record with only its kind replaced, so its other fields are those of a flag.
  moon.kind = 12;
  kinds.push_back(moon);
  const Bytes dyn = OsoDynamicsBytes({TurningMotion(2.0f, 3.14159f), SlideMotion(1.0f, 5.0f)});
  Seed("oso_table", "every_kind", Join({OsoTableBytes(kinds), dyn}));
  Seed("oso_table", "sample_course", Join({OsoTableBytes(SampleCourseObjects()), OsoDynamicsBytes(SampleObjectDynamics())}));
  // The dynamics piece is empty too, so the dynamic record among the kinds refers to a motion that
  // is not there.
  Seed("oso_table", "no_end_record", Join({OsoTableBytes(kinds, false), {}}));
  const std::pair<OsoDynBreak, const char*> broken[] = {
      {OsoDynBreak::kNoListEnd, "no_list_end"},       {OsoDynBreak::kCurveOutside, "curve_outside"},
      {OsoDynBreak::kCurvesOverlap, "curves_overlap"}, {OsoDynBreak::kKeyCountTooBig, "key_count"},
      {OsoDynBreak::kTruncated, "truncated"},
  };
  // The table holds a single dynamic record that uses motion 0, so opening it leads into the
  // broken file if the loader lets that through.
  for (const auto& b : broken)
    Seed("oso_table", std::string("dyn_") + b.second, Join({OsoTableBytes({DynamicRecord(0, 0, -10, 0)}), BrokenOsoDynamics(b.first)}));
}

// Road collision sets: a winding road with verges, walls and lane paths, the short course's
// stage road, and the broken forms the loader refuses.
void ColiSetSeeds() {
  RoadDesc road;
  road.pieces = {{40, 0, 0}, {60, 0.8f, 4}, {40, -0.5f, -2}};
  road.verge_kind = 2;
  road.wall_kind = 4;
  road.wall_flag = 1;
  const ColiSetDesc set = BuildRoad(road);
  Seed("coli_set", "winding_road", ColiSetBytes(set));
  Seed("coli_set", "short_stage", ColiSetBytes(ShortStageRoad(200.0f)));
  const std::pair<ColiBreak, const char*> broken[] = {
      {ColiBreak::kTruncated, "truncated"},       {ColiBreak::kGridEntryOutside, "grid_entry_outside"},
      {ColiBreak::kPolygonNumber, "polygon_number"}, {ColiBreak::kRoadCount, "road_count"},
      {ColiBreak::kPathPoints, "path_points"},
  };
  for (const auto& b : broken) Seed("coli_set", b.second, BrokenColiSet(set, b.first));
}

// Movies: a short picture with a stereo tone, one without sound, and a cut one.
void MovieSeeds() {
  MovieSpec m;
  m.width = 64;
  m.height = 48;
  m.seconds = 0.5;
  m.colours = {0xFF0000, 0x00FF00};
  m.tone_hz = 440;
  Seed("movie", "tone", WriteMovie(m));
  Seed("movie", "truncated", WriteBrokenMovie(m, MovieFault::kTruncated));
  // Comes after the cut movie is written, so that one still has its sound track and only the last
  // seed is silent.
  m.tone_hz = 0;
  Seed("movie", "silent", WriteMovie(m));
}

void PicSeeds() {
  std::vector<uint32_t> px(6 * 4);
  // Gives every pixel its own colour, so a swapped or shifted pixel shows: pixel 1 is 0xFF030507
  // and pixel 2 is 0xFF060A0E. The OR keeps the top byte at 0xFF.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 0x01030507u) | 0xFF000000u;
  Seed("pic", "raw", PicFileRaw(6, 4, px));
  PicStream pure(6, 2, {{0, 8, 1, 0xF0}});
  // The runs must fill whole rows of 6: one run of 6 for the first, then 3 + 3 for the second.
  pure.PureRun(6, {1, 2, 3, 4}).PureRun(3, {5, 6, 7, 8}).PureRun(3, {9, 9, 9, 9});
  Seed("pic", "pure", pure.bytes());
  PicStream mixed(5, 2, {{1, 8, 2, 0xE0}, {0, 8, 2, 0x10}});
  // Each row is coded once per channel group: 2 literal pixels and a repeat of 3 fill the 5 pixels
  // of the three-channel group, then a repeat of 5 fills the single-channel group. The second row
  // follows in the same way.
  mixed.MixedLiteral({{1, 2, 3}, {4, 5, 6}}).MixedRepeat(3, {7, 8, 9}).MixedLongRepeat(5, {200});
  mixed.MixedRepeat(5, {1, 1, 1}).MixedLiteral({{1}, {2}, {3}, {4}, {5}});
  Seed("pic", "mixed", mixed.bytes());
  // A repeat of 5 in a row of 4 pixels, one more than fits.
  Seed("pic", "overrun", PicStream(4, 1, {{0, 8, 2, 0xF0}}).MixedRepeat(5, {1, 2, 3, 4}).bytes());
  Seed("pic", "cut", Cut(mixed.bytes(), mixed.bytes().size() - 3));
}

// The control group's CPU limit: /proc/self/cgroup's text, cpu.max, version 1's quota and
// period: a group of each version with a limit, none, and nonsense.
void CgroupSeeds() {
  // Builds the four pieces in a fixed order; a file that the group's version does not have is
  // passed as an empty text.
  auto limit = [](const std::string& self, const std::string& max, const std::string& quota,
                  const std::string& period) {
    return Join({Bytes(self.begin(), self.end()), Bytes(max.begin(), max.end()), Bytes(quota.begin(), quota.end()),
                 Bytes(period.begin(), period.end())});
  };
  // The limit is quota over period: 200000 / 100000 is 2 cores, and the version 1 seed below gives
  // 300000 / 100000 = 3.
  Seed("cgroup_cpu_limit", "v2_two_cores", limit("0::/g\n", "200000 100000\n", "", ""));
  Seed("cgroup_cpu_limit", "v2_none", limit("0::/g\n", "max 100000\n", "", ""));
  Seed("cgroup_cpu_limit", "v1_three_cores", limit("3:cpu,cpuacct:/g\n0::/\n", "", "300000\n", "100000\n"));
  Seed("cgroup_cpu_limit", "v1_none", limit("3:cpu,cpuacct:/g\n", "", "-1\n", "100000\n"));
  // Every text is off: a path that climbs out of its folder, a word for the limit, an exponent in
  // the quota, and a period of 0, which cannot be divided by.
  Seed("cgroup_cpu_limit", "nonsense", limit("0::/../g\n", "lots\n", "1e9\n", "0\n"));
}

// The OS information readers: a mode byte (bit 0 a DHCP client, bit 1 no address), then the
// resolver file, eth0's address, mask and gateway, lspci's listing, meminfo, the PCI list, the
// kernel release, the disk's capacity and model, the boot version, the module list and the first
// voltage, fan and temperature sensors (fuzz/osinfo.cpp).
void OsinfoSeeds() {
  // The defaults describe a complete, well-formed board, so each seed only has to state where it
  // departs from that.
  struct Board {
    std::string resolver = "search board\nnameserver 192.168.0.1\nnameserver 192.168.0.2\n";
    std::string ip = "192.168.0.21", mask = "255.255.255.0", gateway = "192.168.0.1";
    std::string lspci =
        "00:00.0 Host bridge: Chipset Host Bridge (rev 02)\n"
        "01:00.0 VGA compatible controller: Graphics Adapter (rev a2)\n"
        "02:01.0 Multimedia audio controller: %Maker%Sound Adapter%(rev 08)\n"
        "02:02.0 Bridge: MPC8272 baseboard bridge\n";
    std::string meminfo = "MemTotal:       515000 kB\nMemFree:        1000 kB\n";
    std::string pci = "PCI devices found:\n  Bus  1, device   0, function  0:\n"
                      "    VGA compatible controller: Maker GX6600 (rev 162).\n";
    std::string release = "2.4.32-board\n", capacity = "160086528\n", model = "DISK-MODEL-80\n";
    std::string version = "01020034", modules = "basebd 12345 0\n";
    std::string volts = "3.00 3.60 3.31\n", fan = "3000 5400\n", temp = "60.0 65.0 41.5\n";
  };
  auto input = [](uint8_t mode, const Board& b) {
    std::vector<Bytes> pieces;
    // Fifteen texts in the order of the target's piece numbers; a new one has to be added at the
    // same place in both files.
    for (const std::string* t : {&b.resolver, &b.ip, &b.mask, &b.gateway, &b.lspci, &b.meminfo, &b.pci,
                                 &b.release, &b.capacity, &b.model, &b.version, &b.modules, &b.volts,
                                 &b.fan, &b.temp})
      pieces.emplace_back(t->begin(), t->end());
    Bytes out{mode};
    const Bytes joined = Join(pieces);
    out.insert(out.end(), joined.begin(), joined.end());
    return out;
  };
  const Board board;
  Seed("osinfo", "static_setting", input(0, board));
  Seed("osinfo", "dhcp_lease", input(1, board));
  Board bare;
  // An empty piece makes the target delete that board file, which is how a missing file is
  // expressed. The kernel release and the module list keep their text.
  bare.resolver = bare.meminfo = bare.pci = bare.capacity = bare.model = bare.version = "";
  bare.volts = bare.fan = bare.temp = "";
  Seed("osinfo", "no_address_no_files", input(2, bare));
  Board odd;
  odd.resolver = "nameserver\nnameserver 300.1.1.1\n# nameserver 10.0.0.1\n";
  odd.ip = "192.168.0.256";
  odd.gateway = "gateway";
  // A line of 300 characters, longer than a short line buffer, then an audio entry whose name
  // between the percent signs is empty.
  odd.lspci = std::string(300, 'x') + "\nMultimedia audio controller: %%\n";
  odd.meminfo = "MemTotal:\n";
  odd.pci = "  Bus  1, device   0, function  0:\n";
  odd.version = "z";
  odd.volts = "3.0\n";
  odd.fan = "fast\n";
  // A hundred nines is about 1e100, beyond the largest float of about 3.4e38.
  odd.temp = std::string(100, '9') + "\n";
  Seed("osinfo", "odd_values", input(0, odd));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Must be set before the first group runs, as Seed builds its paths from it.
  g_root = argv[1];
  // Earlier seeds go, so a seed dropped here leaves the corpus too; found-* inputs stay.
  std::vector<std::filesystem::path> old;
  // On a first run the folder does not exist yet, and the directory iterator would throw. Matches
  // are collected first and removed afterwards, since deleting entries during the walk leaves it
  // unspecified what the iterator still visits. The rfind from position 0 is a test for the
  // prefix.
  if (std::filesystem::exists(g_root))
    for (const auto& e : std::filesystem::recursive_directory_iterator(g_root))
      if (e.is_regular_file() && e.path().filename().string().rfind("seed-", 0) == 0) old.push_back(e.path());
  for (const auto& p : old) std::filesystem::remove(p);
  // A new group has to be called here, or its seeds vanish with the next run. LinkVoteSeeds is not
  // in the list because LinkBlockSeeds calls it.
  GzSeeds();
  XmtSeeds();
  ObjectDbSeeds();
  MorphSeeds();
  SprsetSeeds();
  SpraniSeeds();
  ScnEnvSeeds();
  SelCarLightSeeds();
  InputScriptSeeds();
  JvsSeeds();
  BackupSeeds();
  VpSeeds();
  FpSeeds();
  CsbSeeds();
  AdxSeeds();
  CourseTableSeeds();
  CharaSeeds();
  MotionSeeds();
  RoomSeeds();
  GhostRecordSeeds();
  HeartLineSeeds();
  AdvDataSeeds();
  LinkBlockSeeds();
  AutosceneSeeds();
  RankingSeeds();
  OsoTableSeeds();
  ColiSetSeeds();
  MovieSeeds();
  PicSeeds();
  CgroupSeeds();
  OsinfoSeeds();
  std::printf("fuzz_seeds: %d seeds below %s\n", g_count, argv[1]);
  return 0;
}

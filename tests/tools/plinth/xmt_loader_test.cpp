// The viewer's model-set loader: the object table, the one-time normal rewrite, set 293, a missing
// file, and a table of broken files each refused in a child process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "testsupport/gl_env.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/temp_dir.h"
#include "tools/plinth/xmt_loader.h"
#include "tests/tools/plinth/viewer_set.h"

namespace {

using namespace testsupport;


// Writes generated model-set files into a temporary folder, makes it the working folder and loads
// them into slot 0 through the viewer's loader. The results are compared with the block the writer
// built, using its layout record to find each array and vertex. A file the loader refuses ends the
// process, so those loads run in a forked child that is judged by its exit status and its output.
constexpr int kKind = 20;  // any set of the table outside the car sets

using viewertest::CurrentDir;
using viewertest::SetPath;

// The loader opens its files relative to the working folder. cwd_ is let go before dir_ is
// destroyed, so the process has left the folder by the time it goes.
class ViewerLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    cwd_.reset(new CurrentDir(dir_.path()));
  }
  void TearDown() override {
    plinth::FreeObjectData(0);
    cwd_.reset();
  }
  TempDir dir_;
  std::unique_ptr<CurrentDir> cwd_;
};

// Copied bytewise because a vertex field need not be aligned for a 32-bit read.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(ViewerFileInfo, NamesComeFromTheGameTableWithoutTheirFolder) {
  EXPECT_STREQ(plinth::fileInfo[0].mdlFileName, "obj_common_xmt.gz");
  EXPECT_STREQ(plinth::fileInfo[14].mdlFileName, "obj_othcar_xmt.gz");
  EXPECT_STREQ(plinth::fileInfo[329].mdlFileName, "obj_end_newy_xmt.gz");
  for (int i : {6, 12, 13}) EXPECT_EQ(plinth::fileInfo[i].mdlFileName, nullptr) << i;
  for (int i = 0; i < plinth::kFileInfoNum; ++i) {
    if (!plinth::fileInfo[i].mdlFileName) continue;
    std::string n = plinth::fileInfo[i].mdlFileName;
    // rfind from position 0 returns npos unless the name starts with the folder, so a match
    // elsewhere in the name would not count.
    EXPECT_EQ(n.rfind("data/", 0), std::string::npos) << i;
    EXPECT_EQ(n.substr(n.size() - 7), "_xmt.gz") << i;
  }
}

// x and y are signed 11-bit fields and z a signed 10-bit one, scaled by 127/1023 and 127/511 and
// cut towards zero: 512 gives 63.56, so 63, and 300 in z gives 74. The lowest values, -1024 and
// -512, still come out as -127.
TEST(ViewerNormals, PackedNormalsBecomeSignedBytes) {
  struct Case {
    int x, y, z;
    int8_t bx, by, bz;
  } cases[] = {{-1023, 1023, 511, -127, 127, 127},
               {5, 0, 0, 0, 0, 0},
               {-1024, -1, -512, -127, 0, -127},
               {1023, -1023, -511, 127, -127, -127},
               {512, 9, 300, 63, 1, 74}};
  for (const Case& c : cases) {
    uint32_t packed = (uint32_t(c.x) & 0x7FF) | ((uint32_t(c.y) & 0x7FF) << 11) |
                      ((uint32_t(c.z) & 0x3FF) << 22);
    uint32_t out = plinth::convertPackedNormal(packed);
    EXPECT_EQ(int8_t(out & 0xFF), c.bx) << c.x;
    EXPECT_EQ(int8_t((out >> 8) & 0xFF), c.by) << c.y;
    EXPECT_EQ(int8_t((out >> 16) & 0xFF), c.bz) << c.z;
    // The top byte also holds the upper eight bits of the packed z. It passes through unchanged.
    EXPECT_EQ(out >> 24, packed >> 24) << "byte 3 is kept";
  }
}

TEST_F(ViewerLoad, ObjectTableNormalsAndReload) {
  XmtModelSet set = ViewerXmtModelSet();
  XmtModelLayout layout;
  // The block as stored in the file, kept as the reference for what the loader may and may not
  // change.
  std::vector<uint8_t> stored = BuildXmtModelBlock(set, &layout);
  dir_.Write(SetPath(kKind), BuildXmtFile(set));
  std::vector<uint32_t> kinds = ViewerXmtFormats();

  // The second round proves that a freed slot can be filled again and that its normals are
  // rewritten from fresh file data.
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(plinth::ReadXmtset(kKind, 0), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ReadXmtset: " + SetPath(kKind)), std::string::npos) << out;
    plinth::XMTSET* x = plinth::GetXmtset(0);
    ASSERT_EQ(x->objnum, set.objects.size());
    ASSERT_NE(x->pObjTbl, nullptr);
    EXPECT_EQ(x->head_handle, &x->head);
    for (uint32_t i = 0; i < x->objnum; ++i) {
      const plinth::OBJECT& o = x->pObjTbl[i];
      uint8_t* start = x->head->mdldata + layout.object_offsets[i];
      EXPECT_EQ(o.pObjectData, start);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(o.pObjHeader), start);
      const void* ptrs[] = {o.pCullingNode, nullptr,       o.pModelHeader, o.pVtxGroup,
                            o.pMatGroup,    o.pPrimitive,  o.pVtxFormat,   o.pMaterials,
                            o.pMatColors};
      // Entry 1 of the layout has no pointer in OBJECT. Its null only keeps the other entries in
      // step with the layout's order.
      for (int k = 0; k < 9; ++k)
        if (k != 1) {
          EXPECT_EQ(ptrs[k], start + layout.arrays[i][k]) << i << " " << k;
        }

      const VtxFormatList& f = o.pVtxFormat[0];
      uint32_t s = plinth::positionSize(kinds[i]);
      uint8_t* v0 = start + uint32_t(f.offset_vertices[0].off);
      const uint8_t* orig = stored.data() + layout.object_offsets[i] + layout.vertex_offsets[i][0];
      // Bit 0x10 marks a format with a normal. Without it the whole vertex buffer must be byte for
      // byte the stored one.
      if (!(f.vertex_format & 0x10)) {
        EXPECT_EQ(std::memcmp(v0, orig, f.vertex_buffer_size), 0) << "object " << i;
        continue;
      }
      // The normal follows the position, s bytes into the vertex. These values hold only if it was
      // rewritten once: a second pass would read x as -127 out of 1023 and turn it into -15.
      EXPECT_EQ(int8_t(v0[s]), -127) << i;
      EXPECT_EQ(int8_t(v0[s + 1]), 127) << i;
      EXPECT_EQ(int8_t(v0[s + 2]), 127) << i;
      uint8_t* v1 = v0 + f.vertex_format_size;
      EXPECT_EQ(int8_t(v1[s]), 0) << i;
      EXPECT_EQ(v1[s + 3], uint8_t(Word(orig + f.vertex_format_size + s) >> 24)) << i;
      // Everything around the normal keeps its bytes.
      EXPECT_EQ(std::memcmp(v0, orig, s), 0) << i;
      EXPECT_EQ(std::memcmp(v0 + s + 4, orig + s + 4, f.vertex_format_size - s - 4), 0) << i;
    }
    for (int t = 0; t < 7; ++t) EXPECT_NE(plinth::texHandle[t], 0u);
    plinth::FreeObjectData(0);
    EXPECT_EQ(x->head, nullptr);
    EXPECT_EQ(x->pObjTbl, nullptr);
    EXPECT_EQ(x->pVidMemData, nullptr);
    EXPECT_EQ(x->objnum, 0u);
  }
}

// The set is cut to two objects whatever the file holds beyond that.
TEST_F(ViewerLoad, Set293ShowsTwoObjects) {
  dir_.Write(SetPath(293), BuildXmtFile(ViewerXmtCopies(3)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(plinth::ReadXmtset(293, 0), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plinth::GetXmtset(0)->objnum, 2u);
  plinth::FreeObjectData(0);
  // Fewer objects than two stay as they are.
  dir_.Write(SetPath(293), BuildXmtFile(ViewerXmtCopies(1)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(plinth::ReadXmtset(293, 0), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(plinth::GetXmtset(0)->objnum, 1u);
}

TEST_F(ViewerLoad, MissingFileEmptiesTheSlotAndTheNextLoadWorks) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(plinth::ReadXmtset(kKind, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("can't open '" + SetPath(kKind) + "'"), std::string::npos) << out;
  plinth::XMTSET* x = plinth::GetXmtset(0);
  EXPECT_EQ(x->objnum, 0u);
  EXPECT_EQ(x->head, nullptr);
  EXPECT_EQ(x->pObjTbl, nullptr);
  plinth::FreeObjectData(0);

  // Sets without a file name are empty without a line.
  testing::internal::CaptureStdout();
  // Set 6 has no name in the file table, so the load returns 0 before there is a path to complain
  // about.
  EXPECT_EQ(plinth::ReadXmtset(6, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  dir_.Write(SetPath(kKind), BuildXmtFile(ViewerXmtCopies(2)));
  testing::internal::CaptureStdout();
  EXPECT_EQ(plinth::ReadXmtset(kKind, 0), 1);
  testing::internal::GetCapturedStdout();
  // x was taken before the failed load. It points at the slot itself, so it shows the new
  // contents.
  EXPECT_EQ(x->objnum, 2u);
}

// Runs the load in a child with its output in a file: the exit status and what it printed.
std::pair<int, std::string> LoadInChild(const TempDir& dir, int kind) {
  std::string log = dir.File("child.log");
  // The child inherits unflushed output, which would then be written a second time.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // 99 and 98 mark a failed set-up in the child, so it is not mistaken for the loader's own exit
    // with 1. The working folder changes in the child alone.
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(99);
    if (chdir(dir.path().c_str()) != 0) _exit(98);
    plinth::ReadXmtset(kind, 0);
    // Reached only if the loader returns. _exit does not flush stdio, so the text has to be pushed
    // out first, and status 0 then tells the parent that the file was accepted.
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<uint8_t> bytes = ReadFileBytes(log);
  // Death by a signal is folded into the same number: an abort, signal 6, reads as 134.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          std::string(bytes.begin(), bytes.end())};
}

// Needs no GL fixture. The heap is set up once here and each child gets its own copy through fork.
TEST(ViewerBrokenFiles, EachEndsTheProcessWithItsLine) {
  hmmInit();
  for (const BrokenXmtFile& b : BrokenViewerXmtFiles()) {
    TempDir dir;
    dir.Write(SetPath(kKind), b.bytes);
    auto r = LoadInChild(dir, kKind);
    EXPECT_EQ(r.first, 1) << b.name << "\n" << r.second;
    EXPECT_NE(r.second.find(b.expect), std::string::npos) << b.name << "\n" << r.second;
    // These three messages must also name the file.
    if (b.expect == "bad model set" || b.expect == "position kind" || b.expect == "out of range") {
      EXPECT_NE(r.second.find(SetPath(kKind)), std::string::npos) << b.name << "\n" << r.second;
    }
  }
}

}  // namespace

namespace {

TEST_F(ViewerLoad, MoreThan128TexturesMakeTheFirst128WithOneLine) {
  XmtModelSet set = testsupport::ViewerXmtCopies(1);
  set.textures.assign(130, testsupport::MakeTextureDesc(6, 1, 1, 1, false, 5));
  dir_.Write(SetPath(kKind), BuildXmtFile(set));
  testing::internal::CaptureStdout();
  EXPECT_EQ(plinth::ReadXmtset(kKind, 0), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(SetPath(kKind) + ": 130 textures, the first 128 are made"), std::string::npos)
      << out;
  GLint w = 0;
  // Entry 127 is the last of the 128 made. w starts at 0, so a missing texture cannot pass as one
  // of width 2.
  glBindTexture(GL_TEXTURE_2D, plinth::texHandle[127]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 2);
}

}  // namespace

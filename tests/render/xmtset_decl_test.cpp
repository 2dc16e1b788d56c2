// Vertex declarations from format codes, the vertex conversion, and the set-name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/vkx_decl.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "testsupport/xmt_writer.h"

namespace {

// Returns the tokens from the buffer's start up to the end pointer the call gives back, so a wrong
// count shows as a vector of another length.
std::vector<uint32_t> Decl(uint32_t fvf, int end) {
  // Four words more than a record holds, so a few tokens too many still land in the buffer and
  // show in the comparison.
  uint32_t buf[kVtxShaderDeclWords + 4];
  // With this filler a skipped word reads as 0xABABABAB and not as a leftover that might look
  // right.
  std::memset(buf, 0xAB, sizeof buf);
  uint32_t* e = vkx_DeclaratorFromFVF(fvf, buf, end);
  return std::vector<uint32_t>(buf, e);
}

TEST(VkxDeclarator, BuildsTheTokensOfEachFormatCode) {
  // An end of 1 closes the list with 0xFFFFFFFF; 0 leaves it open, as the 0x252 case shows.
  struct Case {
    uint32_t fvf;
    int end;
    std::vector<uint32_t> tokens;
  };
  // After the stream token, code 0x152 gives the position in register 0, the normal in 2, the
  // diffuse colour in 3 and one texture set in 9. Each part adds its token independently: 0x010
  // yields the normal alone. Further sets count up from 9, so 0x252 ends with 0x4022000A.
  const Case cases[] = {
      {0x152, 1, {0x20000000, 0x40320000, 0x40320002, 0x40400003, 0x40220009, 0xFFFFFFFF}},
      {0x252, 0, {0x20000000, 0x40320000, 0x40320002, 0x40400003, 0x40220009, 0x4022000A}},
      {0x004, 1, {0x20000000, 0x40420000, 0xFFFFFFFF}},
      {0x006, 1, {0x20000000, 0x40320000, 0x40120001, 0xFFFFFFFF}},
      {0x008, 1, {0x20000000, 0x40320000, 0x40220001, 0xFFFFFFFF}},
      {0x00A, 1, {0x20000000, 0x40320000, 0x40320001, 0xFFFFFFFF}},
      {0x0CC, 1, {0x20000000, 0x40320000, 0x40420001, 0x40400003, 0x40400004, 0xFFFFFFFF}},
      {0x00E, 1, {0x20000000, 0xFFFFFFFF}},  // no position code: nothing for it
      {0x010, 1, {0x20000000, 0x40320002, 0xFFFFFFFF}},
      // A count above four sets gets four: the record must still hold a morph's second stream.
      {0xF02,
       1,
       {0x20000000, 0x40320000, 0x40220009, 0x4022000A, 0x4022000B, 0x4022000C, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decl(c.fvf, c.end), c.tokens) << std::hex << c.fvf;
}

TEST(VkxConvert, SwapsColoursUnpacksNormalsAndCopiesTheRest) {
  testsupport::XmtVertex v;
  v.pos[0] = 1.5f;
  v.pos[1] = -2;
  v.pos[2] = 3;
  v.normal[0] = 0.6f;
  v.normal[1] = -0.48f;
  v.normal[2] = 0.64f;
  v.diffuse = 0x80102030;  // A 0x80, R 0x10, G 0x20, B 0x30
  v.specular = 0x01020304;
  v.tex[0][0] = 0.25f;
  v.tex[0][1] = 0.75f;
  const uint32_t fvf = 0x1D2;  // xyz, normal, diffuse, specular, one set
  std::vector<uint8_t> file = testsupport::EncodeXmtVertex(v, fvf, 0);
  ASSERT_EQ(file.size(), 12u + 4 + 4 + 4 + 8);
  uint32_t decl[kVtxShaderDeclWords];
  vkx_DeclaratorFromFVF(fvf, decl, 1);
  uint32_t in = 0, out = 0;
  ASSERT_TRUE(vkxDeclVertexBytes(decl, &in, &out));
  // The file vertex is 12 + 4 + 4 + 4 + 8 = 32 bytes. Converted, the normal grows from one packed
  // word to three floats, 8 bytes more, which gives 40.
  EXPECT_EQ(in, 32u);
  EXPECT_EQ(out, 40u);
  std::vector<uint8_t> gl(out, 0xEE);
  ASSERT_EQ(vkx_convertVertex(gl.data(), file.data(), 1, decl), 40u);
  float f[3];
  std::memcpy(f, gl.data(), 12);
  EXPECT_FLOAT_EQ(f[0], 1.5f);
  EXPECT_FLOAT_EQ(f[2], 3.0f);
  std::memcpy(f, gl.data() + 12, 12);
  // x and y were packed in 11 bits and z in 10, so the error allowed is one step, 1/1023 or 1/511.
  EXPECT_NEAR(f[0], 0.6f, 1.0f / 1023);
  EXPECT_NEAR(f[1], -0.48f, 1.0f / 1023);
  EXPECT_NEAR(f[2], 0.64f, 1.0f / 511);
  const uint8_t diffuse[4] = {0x10, 0x20, 0x30, 0x80};  // R, G, B, A
  // In the converted vertex the position is at 0, the normal at 12, the diffuse colour at 24, the
  // specular colour at 28 and the texture set at 32.
  EXPECT_EQ(0, std::memcmp(gl.data() + 24, diffuse, 4));
  // 0x01020304 holds A 1, R 2, G 3 and B 4, and comes out in the order R, G, B, A.
  const uint8_t specular[4] = {0x02, 0x03, 0x04, 0x01};
  EXPECT_EQ(0, std::memcmp(gl.data() + 28, specular, 4));
  std::memcpy(f, gl.data() + 32, 8);
  EXPECT_FLOAT_EQ(f[0], 0.25f);
  EXPECT_FLOAT_EQ(f[1], 0.75f);
}

TEST(VkxConvert, StopsAtTheSecondStreamAndSkipsFilePadding) {
  // A morph declaration: the second stream lives in its own buffer, so a vertex ends at its token.
  const uint32_t decl[] = {0x20000000, 0x40320000, 0x40400003, 0x20000001,
                           0x4032000D, 0x4040000F, 0xFFFFFFFF};
  uint32_t in = 0, out = 0;
  ASSERT_TRUE(vkxDeclVertexBytes(decl, &in, &out));
  // Position 12 plus colour 4. The tokens from 0x20000001 on add nothing to either size.
  EXPECT_EQ(in, 16u);
  EXPECT_EQ(out, 16u);
  // Two file vertices of 20 bytes (4 bytes of padding each).
  std::vector<uint8_t> file(40, 0);
  for (int v = 0; v < 2; ++v) {
    float p[3] = {float(v), 2.0f * v, 3.0f * v};
    std::memcpy(&file[v * 20], p, 12);
    const uint8_t bgra[4] = {uint8_t(1 + v), 2, 3, 4};
    std::memcpy(&file[v * 20 + 12], bgra, 4);
    // The padding value occurs nowhere in the vertex data, so padding taken for data would spoil
    // the comparisons below.
    std::memset(&file[v * 20 + 16], 0x77, 4);
  }
  std::vector<uint8_t> gl(32, 0);
  // The last argument is the distance between file vertices. A step of 16, the size the
  // declaration reads, would start the second vertex in the first one's padding. The output has no
  // padding, so the result is 2 * 16 = 32.
  ASSERT_EQ(vkx_convertVertex(gl.data(), file.data(), 2, decl, 20), 32u);
  float p[3];
  std::memcpy(p, &gl[16], 12);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  // The second vertex, v = 1, is stored as B 2, G 2, R 3, A 4.
  const uint8_t rgba[4] = {3, 2, 2, 4};
  EXPECT_EQ(0, std::memcmp(&gl[28], rgba, 4));
}

TEST(VkxConvert, ADeclarationWithoutEndIsRefused) {
  uint32_t decl[kVtxShaderDeclWords];
  // Each word of the record is a position token, so nothing but the record's length can stop a
  // scan for the end.
  for (uint32_t& t : decl) t = 0x40320000;
  uint32_t in = 1, out = 1;
  EXPECT_EQ(vkxDeclVertexBytes(decl, &in, &out), 0);
  // The target holds 8 bytes, less than one 12-byte position, so the refusal has to come before a
  // vertex is written.
  uint8_t src[4096] = {}, dst[8] = {};
  EXPECT_EQ(vkx_convertVertex(dst, src, 1, decl), 0u);
}

TEST(XmtsetNames, TheTableHoldsTheNamedSetsAndCompletesTheRanges) {
  // The cases take both ends of many ranges, where a table that slips by one shows first. Sets 81
  // and 85 share the name of set 71.
  struct Case {
    int set;
    const char* name;
  };
  const Case cases[] = {
      {0, "data/obj_common_xmt.gz"},           {12, "data/dummy"},
      {13, "data/dummy"},                      {14, "data/obj_othcar_xmt.gz"},
      {15, "data/cs_cs_palm_xmt.gz"},          {29, "data/cs_cs_impe_xmt.gz"},
      {30, "data/cs_tmp_31_xmt.gz"},           {34, "data/cs_tmp_35_xmt.gz"},
      {35, "data/cs_bk_palm_xmt.gz"},          {49, "data/cs_bk_impe_xmt.gz"},
      {50, "data/obj_cha_dr_l00_xmt.gz"},      {70, "data/obj_cha_mob_mn06_xmt.gz"},
      {71, "data/cs_lrbk_palm_xmt.gz"},        {72, "data/cs_lrbk_lake_xmt.gz"},
      {81, "data/cs_lrbk_palm_xmt.gz"},        {85, "data/cs_lrbk_palm_xmt.gz"},
      {86, "data/obj_cs_shadow_xmt.gz"},       {87, "data/obj_course_obj_common_xmt.gz"},
      {127, "data/obj_course_obj_sky_impe_xmt.gz"}, {138, "data/cs_env_palm_xmt.gz"},
      {152, "data/cs_env_impe_xmt.gz"},        {153, "data/cs_envbk_palm_xmt.gz"},
      {162, "data/cs_envbk_dese_xmt.gz"},      {163, "data/obj_end_1st_xmt.gz"},
      {181, "data/cs_test_3b_xmt.gz"},         {185, "data/cs_test_3b_xmt.gz"},
      {186, "data/obj_vshadow_xmt.gz"},        {187, "data/obj_pc_color_xmt.gz"},
      {188, "data/obj_driver_rival_xmt.gz"},   {189, "data/obj_as_car_xmt.gz"},
      {190, "data/obj_chr_dr_m00_xmt.gz"},     {199, "data/obj_chr_dr_gh00_xmt.gz"},
      {200, "data/obj_driver_gal_xmt.gz"},     {201, "data/obj_driver_galusa_xmt.gz"},
      {202, "data/obj_chr_dr_g00_usa_xmt.gz"}, {207, "data/obj_chr_gal_usa_xmt.gz"},
      {208, "data/obj_end_property_xmt.gz"},   {209, "data/cs_cs_gran_xmt.gz"},
      {223, "data/cs_cs_east_xmt.gz"},         {224, "data/cs_bk_gran_xmt.gz"},
      {243, "data/cs_bk_ende_xmt.gz"},         {244, "data/obj_course_obj_cs_gran_xmt.gz"},
      {283, "data/obj_course_obj_sky_east_xmt.gz"}, {284, "data/cs_env_gran_xmt.gz"},
      {298, "data/cs_env_east_xmt.gz"},        {299, "data/obj_chr_aut04_cvt_xmt.gz"},
      {300, "data/obj_course_obj_bk_prin_xmt.gz"}, {309, "data/obj_course_obj_bk_cape_xmt.gz"},
      {310, "data/obj_bo_ball_xmt.gz"},        {323, "data/obj_bo_hawk_xmt.gz"},
      {324, "data/obj_rc_all_xmt.gz"},         {325, "data/obj_end_flor_xmt.gz"},
      {329, "data/obj_end_newy_xmt.gz"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(GetXmtFileName(c.set), nullptr) << c.set;
    EXPECT_STREQ(GetXmtFileName(c.set), c.name) << c.set;
  }
  for (int s = 0; s < kXmtSetNum; ++s) {
    // Building a string from null is undefined, so each set below kXmtSetNum must have a name.
    std::string n = GetXmtFileName(s);
    // These two are data/dummy, which lacks the seven-character ending checked below.
    if (s == 12 || s == 13) continue;
    EXPECT_EQ(n.rfind("data/", 0), 0u) << s;
    EXPECT_EQ(n.substr(n.size() - 7), "_xmt.gz") << s;
  }
  for (int s : {1, 11}) EXPECT_EQ(std::string(GetXmtFileName(s)).rfind("data/obj_plcar_", 0), 0u);
  for (int s : {128, 137}) EXPECT_EQ(std::string(GetXmtFileName(s)).rfind("data/obj_rc_", 0), 0u);
  // Null marks both sides of the valid range; 329 is the last set with a name.
  EXPECT_EQ(GetXmtFileName(-1), nullptr);
  EXPECT_EQ(GetXmtFileName(330), nullptr);
}

TEST(XmtsetNames, DivisionTableGivesFiftyForTheListedSets) {
  // The two lists hold neighbours such as 15 and 16 or 299 and 300, so a table shifted by one
  // fails.
  const int fifty[] = {0, 15, 30, 34, 50, 88, 91, 95, 97, 99, 113, 128, 138, 163, 208,
                       219, 234, 254, 279, 294, 299, 324};
  const int one[] = {16, 29, 35, 49, 89, 90, 96, 98, 114, 127, 139, 162, 209, 218, 220,
                     233, 253, 280, 295, 298, 300, 323, 325, 329};
  for (int s : fifty) EXPECT_EQ(GetProcessDivNum(s), 50) << s;
  for (int s : one) EXPECT_EQ(GetProcessDivNum(s), 1) << s;
}

}  // namespace

// The particle engine without a picture: the generator and the birth test bit for bit, spawning
// into records with and without a free list, the per-frame update, the setters' conversions and
// refused source numbers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/particle.h"

namespace {

// Drives the particle engine's public calls and checks the resulting records, sources and
// generator state, with no drawing. The usual path is to give a source a buffer, frequency and
// birth callback, take a record with nlParticleGetWork, then pass it to nlParticleBorn, which
// relies on the current source in g_p_partsrc. nlParticleCtrl then runs the callbacks of enabled
// sources and recounts the live records. Sources and generator records are globals shared by all
// tests, so the fixture resets them first. The constant here turns a generator sum into a float:
// sum x kScale - 3.
constexpr float kScale = 3.0517570849e-05f;

// A fresh generator and every source reset.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    nlParticleInit();
    // The expected seeds, sums and positions below hold only for a start from seed 1.
    L_PartSq2BornVal.seed = 1;
    L_PartBornVal.seed = 1;
    // nlParticleBorn works from this pointer, so a source left current by one test would otherwise
    // carry over into the next.
    g_p_partsrc = nullptr;
  }
  // Source n over buff, every birth passing, with the given birth callback.
  static void Spawning(int n, std::vector<_NLpart_rect>* buff, uint32_t kind, NLpartfunc born);
};

// Per-frame callback of the tests' particles: work[0] frames to live, then death.
void Age(_NLpart_base* p, _NLpartsrc*) {
  // The downcast holds because the buffers whose callbacks run here are made of _NLpart_rect; the
  // countdown lives in that type's work array.
  _NLpart_rect* r = static_cast<_NLpart_rect*>(p);
  if (--r->work[0].i <= 0) nlParticleDead(p);
}

// Birth callback: alive for three frames.
void BornForThreeFrames(_NLpart_base* p, _NLpartsrc*) {
  // func marks a record as in use and flag makes it visible, so a birth that should be both
  // counted and updated has to set the two.
  p->flag = kNLPartOn;
  p->func = Age;
  static_cast<_NLpart_rect*>(p)->work[0].i = 3;
}

// The source keeps a pointer into the vector, so the vector must not be resized while the source
// is in use. Frequency 1.0 becomes 32767, the largest value a draw masked with 0x7FFF can have, so
// no birth is refused. The source stays disabled until nlParticleSwitch turns it on.
void Particles::Spawning(int n, std::vector<_NLpart_rect>* buff, uint32_t kind, NLpartfunc born) {
  nlParticleSetBuff(n, int32_t(buff->size()), kind, buff->data(), sizeof(_NLpart_rect));
  nlParticleSetFreq(n, 1.0f);
  nlParticleSetFunc(n, born);
}

TEST_F(Particles, GeneratorRecordsStartAsDefined) {
  for (const PartSq2BornVal* r : {&L_PartSq2BornVal, &L_PartBornVal}) {
    EXPECT_EQ(r->mul, 0x41C64E6Du);
    EXPECT_EQ(r->mask, 0x7FFFu);
    uint32_t bits = 0;
    std::memcpy(&bits, &r->scale, 4);
    // The scale is compared as bits because it sits four float steps below 1/32768 (0x38000000), a
    // difference that a loose comparison would miss.
    EXPECT_EQ(bits, 0x37FFFFFCu);
    EXPECT_EQ(r->bias, 3.0f);
  }
}

TEST_F(Particles, FirstBirthTestOfAFreshRecordReads16838) {
  std::vector<_NLpart_rect> buff(4);
  nlParticleSetBuff(0, 4, NL_PART_DRAW_RECT, buff.data(), sizeof(_NLpart_rect));
  nlParticleSetFreq(0, 0.5f);
  // 0.5 x 32767 is 16383.5, and the fraction is dropped.
  ASSERT_EQ(nl_part_src[0].freq, 16383);
  _NLpart_base* p = nlParticleGetWork(0);
  ASSERT_EQ(p, &buff[0]);
  // The draw from seed 1 is 0x41C6, the upper half of 0x41C64E6D, which is 16838. A result of 1
  // means refused and 0 means passed.
  EXPECT_EQ(set_rnd_val_init(&L_PartSq2BornVal), 1) << "16838 > 16383: the test fails";
  EXPECT_EQ(L_PartSq2BornVal.seed, 1u) << "the test alone does not store the seed";
  nlParticleBorn(p);
  EXPECT_EQ(p->func, nullptr) << "the failed birth gives no life";
  EXPECT_EQ(nl_part_src[0].live_num, 0);
  EXPECT_EQ(L_PartSq2BornVal.seed, 0x41C64E6Du) << "a failed birth advances the seed";
  // A null record leaves the seed as it was.
  nlParticleBorn(nullptr);
  EXPECT_EQ(L_PartSq2BornVal.seed, 0x41C64E6Du);
  // 16838 passes at 16838.
  L_PartSq2BornVal.seed = 1;
  // A draw equal to the frequency passes; it has to be greater to fail.
  nl_part_src[0].freq = 16838;
  EXPECT_EQ(set_rnd_val_init(&L_PartSq2BornVal), 0);
}

TEST_F(Particles, FirstBirthDrawsItsSixValuesBitForBit) {
  std::vector<_NLpart_rect> buff(2);
  nlParticleSetBuff(0, 2, NL_PART_DRAW_RECT, buff.data(), sizeof(_NLpart_rect));
  nlParticleSetFreq(0, 1.0f);
  nlParticleSetPos(0, 0, 0, 0, 1, 1, 1);
  nlParticleSetVero(0, 0, 0, 0, 1, 1, 1);
  nlParticleSetFunc(0, BornForThreeFrames);
  _NLpart_base* p = nlParticleGetWork(0);
  nlParticleBorn(p);
  EXPECT_EQ(L_PartSq2BornVal.seed, 0x9B355305u);
  // Each sum belongs to the value at the same index in want: 84022 x kScale is about 2.564147, and
  // less 3 gives -0.435853.
  const double sums[6] = {84022, 118602, 112925, 76185, 84243, 82848};
  const float got[6] = {p->pos[0], p->pos[1], p->pos[2], p->vero[0], p->vero[1], p->vero[2]};
  const float want[6] = {-0.435853f, 0.619445f, 0.446197f, -0.675019f, -0.429108f, -0.471680f};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(got[k], want[k], 1e-6) << "value " << k;
    // Undoing the scale and bias recovers the whole-number sum, so being off by a single generator
    // unit shows up even though the float has been rounded.
    EXPECT_EQ(std::lround((double(got[k]) + 3.0) / double(kScale)), std::lround(sums[k])) << "window sum " << k;
  }
  EXPECT_EQ(p->flag, kNLPartOn) << "the birth callback ran";
  EXPECT_EQ(p->func, Age);
  EXPECT_EQ(nl_part_src[0].live_num, 1);
  // The position spread and centre: the same draws land at centre + r x spread.
  nlParticleSetPos(0, 10, 20, 30, 2, 0, 0.5f);
  // Going back to seed 1 repeats the first birth's draws, so only the centre and spread differ: x
  // is 10 + 2 x -0.435853, about 9.128, and the zero spread leaves y at exactly 20.
  L_PartSq2BornVal.seed = 1;
  _NLpart_base* q = nlParticleGetWork(0);
  // The first record is still in use, so the search moves on to the second.
  ASSERT_EQ(q, &buff[1]);
  nlParticleBorn(q);
  EXPECT_NEAR(q->pos[0], 10 + 2 * -0.435853f, 2e-6);
  EXPECT_FLOAT_EQ(q->pos[1], 20);
  EXPECT_NEAR(q->pos[2], 30 + 0.5f * 0.446197f, 2e-6);
}

TEST_F(Particles, BornRandSpreadsBetweenMinimumAndMaximumWithoutCounting) {
  std::vector<_NLpart_rect> buff(1);
  nlParticleSetBuff(0, 1, NL_PART_DRAW_RECT, buff.data(), sizeof(_NLpart_rect));
  nlParticleSetFreq(0, 1.0f);
  nlParticleSetPos(0, 1, 1, 1, 3, 1, 1);  // x from 1 to 3
  nlParticleSetFunc(0, BornForThreeFrames);
  _NLpart_base* p = nlParticleGetWork(0);
  nlParticleBornRand(p);
  // The result is minimum + draw x (maximum - minimum). The draw is signed and not limited to
  // 0..1, so here x comes to about 0.128. For y the two bounds are equal and the draw has no
  // effect.
  EXPECT_NEAR(p->pos[0], 1 + 2 * -0.435853f, 2e-6);
  EXPECT_FLOAT_EQ(p->pos[1], 1);
  EXPECT_EQ(p->func, BornForThreeFrames) << "the birth callback is copied, not called";
  EXPECT_EQ(p->flag, 0u);
  EXPECT_EQ(nl_part_src[0].live_num, 0);
  // The same end seed as after a passed nlParticleBorn, so both births step their generator
  // equally far.
  EXPECT_EQ(L_PartBornVal.seed, 0x9B355305u);
  EXPECT_EQ(L_PartSq2BornVal.seed, 1u) << "the two records run apart";
}

TEST_F(Particles, FreeListHandsOutWhatTheLatestUpdateFoundFree) {
  std::vector<_NLpart_rect> buff(4);
  _NLpart_base* table[4];
  Spawning(3, &buff, NL_PART_DRAW_SPRITE, BornForThreeFrames);
  // The table needs room for one pointer per record, since an update may find the whole buffer
  // free.
  nlParticleSetBuffTbl(3, table);
  nlParticleSwitch(3, 1);
  EXPECT_EQ(nlParticleGetWork(3), nullptr) << "no update yet: the list is empty";
  nlParticleCtrl();
  ASSERT_EQ(nl_part_src[3].free_num, 4);
  _NLpart_base* last = nlParticleGetWork(3);
  // The update lists records in buffer order and they are taken from the end, so four free records
  // come out as 3, 2, 1, 0.
  EXPECT_EQ(last, &buff[3]) << "last found, first handed out";
  nlParticleBorn(last);
  // Freed after the update: not handed out before the next one.
  nlParticleDead(last);
  EXPECT_EQ(nlParticleGetWork(3), &buff[2]);
  EXPECT_EQ(nlParticleGetWork(3), &buff[1]);
  EXPECT_EQ(nlParticleGetWork(3), &buff[0]);
  EXPECT_EQ(nlParticleGetWork(3), nullptr);
  nlParticleCtrl();
  // Records 0 to 2 were handed out but never born. Their func stayed null, so the update finds
  // them free again along with the dead one.
  EXPECT_EQ(nl_part_src[3].free_num, 4);
  EXPECT_EQ(nlParticleGetWork(3), &buff[3]);
}

TEST_F(Particles, WithoutAListAFreedRecordIsReusableAtOnce) {
  std::vector<_NLpart_rect> buff(2);
  Spawning(1, &buff, NL_PART_DRAW_RECT, BornForThreeFrames);
  // The birth must come before the next nlParticleGetWork: without a list, a record counts as
  // taken once its func is set, not when it is handed out.
  nlParticleBorn(nlParticleGetWork(1));
  nlParticleBorn(nlParticleGetWork(1));
  EXPECT_EQ(nlParticleGetWork(1), nullptr) << "full";
  nlParticleBorn(nullptr);
  nlParticleDead(&buff[0]);
  EXPECT_EQ(nlParticleGetWork(1), &buff[0]);
}

TEST_F(Particles, UpdateRunsCallbacksCountsTheLiveAndSkipsDisabledSources) {
  std::vector<_NLpart_rect> buff(3);
  Spawning(2, &buff, NL_PART_DRAW_RECT, BornForThreeFrames);
  nlParticleBorn(nlParticleGetWork(2));
  nlParticleBorn(nlParticleGetWork(2));
  buff[1].flag = 0;  // in use but invisible
  nlParticleCtrl();
  EXPECT_EQ(buff[0].work[0].i, 3) << "a disabled source is not updated";
  nlParticleSwitch(2, 1);
  // The count is made afresh after the callbacks. Both records go 3, 2, 1, 0 and die in the third
  // update, but the invisible one is never counted, which gives 1, 1, 0 rather than 2, 2, 0.
  const int expect_live[] = {1, 1, 0};
  for (int frame = 0; frame < 3; ++frame) {
    nlParticleCtrl();
    EXPECT_EQ(nl_part_src[2].live_num, expect_live[frame]) << "frame " << frame;
  }
  EXPECT_EQ(buff[0].func, nullptr);
  // The invisible record died as well, so its callback ran although its flag was clear.
  EXPECT_EQ(buff[1].func, nullptr);
  // nlParticleDead leaves the velocity.
  buff[2].vero[0] = 7;
  buff[2].pos[0] = 5;
  nlParticleDead(&buff[2]);
  // A reused record can therefore still hold its previous velocity until a birth overwrites it.
  EXPECT_EQ(buff[2].vero[0], 7);
  EXPECT_EQ(buff[2].pos[0], 0);
}

TEST_F(Particles, DefaultBirthCallbackKillsAtOnce) {
  std::vector<_NLpart_rect> buff(1);
  nlParticleSetBuff(0, 1, NL_PART_DRAW_RECT, buff.data(), sizeof(_NLpart_rect));
  nlParticleSetFreq(0, 1.0f);
  _NLpart_base* p = nlParticleGetWork(0);
  nlParticleBorn(p);
  EXPECT_EQ(p->func, nullptr);
  EXPECT_EQ(p->flag, 0u);
  // A reset source has nlParticleDead as its birth callback, so the record is freed inside
  // nlParticleBorn while the count keeps the birth.
  EXPECT_EQ(nl_part_src[0].live_num, 1) << "counted before the callback ran";
}

TEST_F(Particles, SetBuffClearsOnlyTheBaseAndKeepsTheEnableBit) {
  std::vector<_NLpart_quad> buff(2);
  buff[1].flag = kNLPartOn;
  buff[1].func = Age;
  buff[1].size = 9;
  nlParticleSwitch(4, 1);
  nlParticleSetBuff(4, 2, NL_PART_DRAW_QUAD, buff.data(), sizeof(_NLpart_quad));
  // The source's flag word holds the enable bit and the draw kind together, so setting a buffer
  // must replace the kind without switching the source off.
  EXPECT_EQ(nl_part_src[4].flag, kNLPartOn | NL_PART_DRAW_QUAD);
  EXPECT_EQ(buff[1].func, nullptr);
  EXPECT_EQ(buff[1].flag, 0u);
  // size lies outside the base part, so its old value survives.
  EXPECT_EQ(buff[1].size, 9);
  EXPECT_EQ(buff[1].color[3], 0xFFFFFFFFu);
}

TEST_F(Particles, FrequencyClampsAndTruncates) {
  const struct {
    float f;
    int32_t freq;
  } cases[] = {{1.5f, 32767}, {-1.0f, 0}, {0.5f, 16383}, {1.0f, 32767}, {0.0f, 0}};
  for (const auto& c : cases) {
    nlParticleSetFreq(5, c.f);
    EXPECT_EQ(nl_part_src[5].freq, c.freq) << c.f;
  }
}

TEST_F(Particles, BlendFactorsOutsideTheTableBecomeOneAndZero) {
  const struct {
    uint32_t src, dst, want_src, want_dst;
  } cases[] = {
      {0x302, 0x303, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {5, 5, GL_ONE, GL_ZERO},
      {GL_ONE, GL_ONE, GL_ONE, GL_ONE},
      {GL_SRC_ALPHA_SATURATE, GL_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_DST_COLOR},
      {GL_CONSTANT_COLOR, 0x309, GL_ONE, GL_ZERO},
  };
  // Valid factors pass through unchanged; 0x309 is one past GL_SRC_ALPHA_SATURATE. The fallback
  // pair of one and zero simply overwrites the target.
  for (const auto& c : cases) {
    nlParticleSetBlendMode(6, c.src, c.dst);
    EXPECT_EQ(nl_part_src[6].blend_src, c.want_src) << std::hex << c.src;
    EXPECT_EQ(nl_part_src[6].blend_dst, c.want_dst) << std::hex << c.dst;
  }
}

TEST_F(Particles, DefaultsOfAResetSource) {
  // Colour and near clip are moved off their defaults first, so the checks show that the reset
  // restores them.
  nl_part_src[7].color = 0;
  nlParticleSetClipNear(5);
  nlParticleInit();
  const _NLpartsrc& s = nl_part_src[7];
  EXPECT_EQ(s.flag, 0u);
  EXPECT_EQ(s.buff, nullptr);
  EXPECT_EQ(s.func, static_cast<NLpartfunc>(nlParticleDead));
  EXPECT_EQ(s.size_x, 1.0f);
  EXPECT_EQ(s.size_y, 1.0f);
  EXPECT_EQ(s.color, 0xFFFFFFFFu);
  EXPECT_EQ(s.blend_src, uint32_t(GL_SRC_ALPHA));
  EXPECT_EQ(s.blend_dst, uint32_t(GL_ONE_MINUS_SRC_ALPHA));
  EXPECT_EQ(s.use_zbuff, 1);
  EXPECT_EQ(nl_clip_len, 0.0f);
}

TEST_F(Particles, SourceNumbersOutsideTheTableAreRefused) {
  for (int32_t n : {-1, 11, 1000}) {
    nlParticleSwitch(n, 1);
    nlParticleSetFreq(n, 1.0f);
    nlParticleSetSize(n, 5, 5);
    nlParticleSetBlendMode(n, 1, 1);
    nlParticleSetPos(n, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(nlParticleSetTex(n, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(nlParticleSetTexTable(n, nullptr, 0), 0);
    EXPECT_EQ(nlParticleGetWork(n), nullptr) << n;
    EXPECT_EQ(g_p_partsrc, nullptr) << "the current source is not changed";
  }
  // The refused calls used values unlike the defaults, such as size 5 and position 1, so a write
  // that landed in a real source would show here.
  for (const _NLpartsrc& s : nl_part_src) {
    EXPECT_EQ(s.flag, 0u);
    EXPECT_EQ(s.freq, 0);
    EXPECT_EQ(s.size_x, 1.0f);
    EXPECT_EQ(s.blend_src, uint32_t(GL_SRC_ALPHA));
    EXPECT_EQ(s.pos[0], 0.0f);
  }
  _NLpart_rect r;
  r.flag = 0;
  r.func = nullptr;
  nlParticleBorn(&r);  // no current source: nothing happens
  EXPECT_EQ(r.func, nullptr);
}

}  // namespace

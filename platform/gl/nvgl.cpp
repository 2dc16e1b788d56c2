// NV entry points on the ARB extensions.
//
// Sections:
//   1. state, errors and the call log
//   2. targets and enables
//   3. programs: compile status, NV texts, variants per matrix tracking
//   4. program parameters
//   5. matrix tracking
//   6. occlusion queries
//   7. vertex attributes
//
// Matrix tracking: a tracked parameter reads the GL matrix state itself (state.matrix rows in
// the ARB text). Which rows a program reads is fixed when its text is built, so a program bound
// under a tracking it was not built for is rebuilt once for that tracking under a second name;
// the caller keeps using the first name.
#define NVGL_NO_REDIRECT
#include "platform/gl/nvgl.h"

#include <GL/glx.h>

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/gl/nv_fp.h"
#include "platform/gl/nv_vp.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. State, errors and the call log
// ---------------------------------------------------------------------------------------------

struct ProgRec {
  // Compared by NamedLocal, so that a vertex program name is refused where a fragment program is
  // needed.
  GLenum target = 0;      // ARB target its text was loaded for
  // A name that failed to compile may still have a record, so callers test this flag as well as
  // the record's presence.
  bool compiled = false;  // the last text loaded compiled
  // False for text that was ARB from the start. ResolveVertex then runs the name as it is,
  // whatever is tracked.
  bool nv_text = false;   // NV vertex text, rebuilt per tracking
  std::vector<nvfp::Named> named;  // DECLARE'd names of an NV fragment text
  // The NV source, kept because the ARB text has the tracked matrices written into it and cannot
  // be adapted to another tracking. It is filled for NV vertex texts.
  std::string text;
  // Bit s stands for registers c[4s] to c[4s+3], so reading c[22] sets bit 5. Tracking changes in
  // slots without a bit leave the program's key as it is.
  uint64_t slots = 0;     // tracking slots the text reads
  std::string key;        // tracking the name's own ARB text was built for
  // Pairs of tracking key and ARB program name. The names are generated by ResolveVertex and owned
  // by this record; DropProgram deletes them.
  std::vector<std::pair<std::string, GLuint>> variants;
  // The name that runs it under tracking generation `resolved_gen` (0: not looked up yet).
  uint64_t resolved_gen = 0;
  // Either the caller's own name or one from `variants`. It means something only while
  // resolved_gen equals g_tracking_gen.
  GLuint resolved = 0;
};

// What the caller asked to be tracked into one slot, as enums. TrackedRows needs these to compute
// the value, while g_tracking holds the same fact as ARB text for the translator. The two change
// together. GL_NONE as matrix means the slot is an ordinary set of registers.
struct TrackSlot {
  GLenum matrix = GL_NONE;
  GLenum transform = GL_IDENTITY_NV;
  int unit = 0;
};

// Keyed by the name the caller knows. Names made for variants get no record of their own.
std::map<GLuint, ProgRec> g_progs;
// Each write to a binding has to be followed by raising g_tracking_gen, or programs go on running
// under a variant built for the old bindings.
nvvp::Tracking g_tracking;
// Goes up whenever g_tracking changes: a program's variant looked up under the same generation
// is still the one to run.
uint64_t g_tracking_gen = 1;
TrackSlot g_track[nvvp::kSlotCount];
// This can differ from what GL reports as bound, since GL may hold a variant's name. Code that
// needs the caller's name must read it here and not through BoundArb.
GLuint g_bound_vp = 0;  // the name the caller bound as vertex program
// Queries that were begun at least once and not deleted since. Reading a result is passed on to GL
// for these alone.
std::set<GLuint> g_begun_queries;
// The query now counting, 0 for none. One at a time is allowed, and it must be ended before its
// result is read or its name deleted.
GLuint g_active_query = 0;

// Holds the first error since the last nvglGetError, as GL does; later ones reach the log but do
// not replace it.
GLenum g_error = GL_NO_ERROR;
// Position and text describe the last program load: -1 and an empty string after a success, a byte
// offset and a message after a failure.
int g_err_pos = -1;
std::string g_err_str;
std::string g_last_translation;

// What the program registers are known to hold (section 4): the vertex program parameters, and
// the local parameters of each fragment program, as last written through the layer in context
// g_known_context. Anything that may change a register behind the layer forgets it.
struct KnownParam {
  // While false, `v` may hold stale numbers; forgetting clears this flag and leaves the values.
  bool known = false;
  float v[4] = {};
};
KnownParam g_known_vp[nvvp::kParamCount];
// Fragment local parameters remembered per program: the numbered ones (an NV text's DECLARE'd
// names lie above them and are never taken as held).
constexpr GLuint kKnownLocals = nvfp::kLocalCount;
std::map<GLuint, std::array<KnownParam, kKnownLocals>> g_known_fp;
const void* g_known_context = nullptr;

// Forgetting costs no more than a repeated write later, whereas a stale entry would let a caller
// skip a write that is needed. When in doubt, forget.
void ForgetParams() {
  for (KnownParam& p : g_known_vp) p.known = false;
  g_known_fp.clear();
}

// Registers belong to a context: what is known of another context's is forgotten.
void CheckContext() {
  // The context pointer serves as an identity and is not used for anything else. Functions that
  // store or compare known values call this first, so a value is never judged against another
  // context's registers.
  const void* c = glXGetCurrentContext();
  if (c == g_known_context) return;
  ForgetParams();
  g_known_context = c;
}

// `v` must point to four floats, and the GL write of the same values must already have been made
// or be certain to happen.
void Remember(KnownParam& p, const GLfloat* v) {
  p.known = true;
  std::memcpy(p.v, v, sizeof p.v);
}

// The comparison is by bits, not by float equality. 0.0 against -0.0 counts as different and leads
// to a harmless extra write, while a NaN with the same bits counts as held.
bool Holds(const KnownParam& p, const GLfloat* v) { return p.known && std::memcmp(p.v, v, sizeof p.v) == 0; }

void RememberVertex(GLuint index, const GLfloat* v) {
  // Must come before the value is stored: after a context switch it wipes the table, and would
  // take the new entry with it.
  CheckContext();
  if (index < static_cast<GLuint>(nvvp::kParamCount)) Remember(g_known_vp[index], v);
}

// The range check matters because callers pass the index on as they got it, and GL may have more
// or fewer env registers than the table has entries.
void ForgetVertex(GLuint index) {
  if (index < static_cast<GLuint>(nvvp::kParamCount)) g_known_vp[index].known = false;
}

void RememberLocal(GLuint program, GLuint index, const GLfloat* v) {
  CheckContext();
  // Program 0 is no named program, so its locals are not followed and nvglFragmentLocalHolds finds
  // no entry for it.
  if (program == 0) return;
  // The map's operator[] creates the array on first use with all entries unknown, so the other
  // locals of a new program are not mistaken for zeros that were written.
  if (index < kKnownLocals) Remember(g_known_fp[program][index], v);
}

bool g_recording = false;
bool g_overflow = false;
std::vector<std::string> g_log;
uint64_t g_calls = 0;

// Declared separately so that the format attribute lets the compiler check the arguments against
// the format string.
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* fmt, ...) {
  // Counted before the recording test, so nvglCallCount goes on rising with recording off or the
  // log full. Lines written by SetError count too.
  ++g_calls;
  if (!g_recording) return;
  if (g_log.size() >= kNvglLogCapacity) {
    // The notice is printed once per overflow; g_overflow stays set until nvglClearCallLog.
    if (!g_overflow) std::printf("nvgl: call log full (%zu lines), further calls not logged\n", kNvglLogCapacity);
    g_overflow = true;
    return;
  }
  // Longer lines are cut to 255 characters by vsnprintf, which keeps the terminating zero within
  // the buffer.
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log.emplace_back(buf);
}

void SetError(GLenum e, const char* where) {
  if (g_error == GL_NO_ERROR) g_error = e;
  Log("error 0x%04x in %s", e, where);
}

// ---------------------------------------------------------------------------------------------
// 3. Programs (helpers)
// ---------------------------------------------------------------------------------------------

GLuint BoundArb(GLenum target) {
  // Asks GL rather than a copy kept here. For the vertex target the answer may be a variant's name
  // instead of the caller's.
  GLint b = 0;
  glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &b);
  return static_cast<GLuint>(b);
}

// Loads ARB text into `name` without disturbing the binding; sets the error position/string.
bool CompileInto(GLenum target, GLuint name, const std::string& text) {
  // The raw ARB name is saved and put back, so a bound variant stays bound without a new lookup
  // through ResolveVertex.
  GLuint prev = BoundArb(target);
  glBindProgramARB(target, name);
  glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
  // GL reports -1 here when the last program string was accepted, and otherwise the byte offset of
  // the error. The position is therefore the test for success, and it must be read before another
  // program string is loaded.
  GLint pos = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
  const GLubyte* es = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
  g_err_pos = pos;
  g_err_str = pos >= 0 && es ? reinterpret_cast<const char*>(es) : "";
  glBindProgramARB(target, prev);
  return pos < 0;
}

std::string TrackingKey(const ProgRec& r) {
  // Slots go in rising order, so equal trackings give equal strings. A program reading c[0] to
  // c[7] with only slot 1 tracked to state.matrix.mvp gets "1=state.matrix.mvp;". Untracked slots
  // add nothing, so the key is empty when no slot the program reads is tracked.
  std::string k;
  for (int s = 0; s < nvvp::kSlotCount; ++s)
    if ((r.slots >> s & 1) && !g_tracking.binding[s].empty()) k += std::to_string(s) + "=" + g_tracking.binding[s] + ";";
  return k;
}

// The ARB name that runs caller name `id` under the current tracking.
GLuint ResolveVertex(GLuint id) {
  auto it = g_progs.find(id);
  // Names without a record, ARB texts and programs that failed to compile have no variants and run
  // under their own name.
  if (it == g_progs.end() || !it->second.nv_text || !it->second.compiled) return id;
  ProgRec& r = it->second;
  // The quick way out for repeated binds: with the tracking unchanged since the last lookup, no
  // key has to be built.
  if (r.resolved_gen == g_tracking_gen) return r.resolved;
  // Stores the answer for this generation. The failure paths below return without it, so the next
  // bind tries again.
  auto found = [&r](GLuint name) {
    r.resolved_gen = g_tracking_gen;
    r.resolved = name;
    return name;
  };
  std::string key = TrackingKey(r);
  // The name's own ARB text was built for this same tracking, as happens when a matrix is
  // untracked again after a load without tracking. No second program is needed.
  if (key == r.key) return found(id);
  for (auto& v : r.variants)
    if (v.first == key) return found(v.second);
  // The text is translated again from the NV source with the present bindings, since a different
  // binding changes the parameter rows that the ARB text names.
  nvvp::Result tr = nvvp::Translate(r.text.data(), r.text.size(), g_tracking);
  if (!tr.ok) return id;
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  if (!CompileInto(GL_VERTEX_PROGRAM_ARB, name, tr.arb)) {
    glDeleteProgramsARB(1, &name);
    return id;
  }
  // From here the record owns the new name. Its key makes a later return to this tracking reuse
  // it, so switching between two trackings builds each of them once.
  r.variants.emplace_back(key, name);
  return found(name);
}

void BindVertex(GLuint id) {
  // The caller's name is recorded before resolving, so nvglTrackMatrixNV can bind again by that
  // name when the tracking changes.
  g_bound_vp = id;
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, ResolveVertex(id));
}

// Runs f with fragment program `id` bound (local parameters belong to the bound program).
template <typename F>
void WithFragmentProgram(GLuint id, F f) {
  // The earlier binding is restored after f, so the caller sees no change of program. An early
  // exit by exception from f would leave `id` bound.
  GLuint prev = BoundArb(GL_FRAGMENT_PROGRAM_ARB);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, id);
  f();
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, prev);
}

// The local parameter index of DECLARE'd `name` of NV fragment program `id`; -1 with the NV
// error raised when `id` is no fragment program or does not declare the name.
int NamedLocal(GLuint id, GLsizei len, const GLubyte* name, const char* where) {
  // The three checks differ in the error raised: a name that is no compiled fragment program is an
  // invalid operation, while bad lengths and undeclared names are invalid values.
  auto it = g_progs.find(id);
  if (it == g_progs.end() || it->second.target != GL_FRAGMENT_PROGRAM_ARB || !it->second.compiled) {
    SetError(GL_INVALID_OPERATION, where);
    return -1;
  }
  if (len < 0 || (len > 0 && !name)) {
    SetError(GL_INVALID_VALUE, where);
    return -1;
  }
  // Built from pointer and length, since the caller's name need not end in a zero.
  const std::string wanted(reinterpret_cast<const char*>(name), static_cast<size_t>(len));
  for (const nvfp::Named& nm : it->second.named)
    if (nm.name == wanted) return nm.local;
  SetError(GL_INVALID_VALUE, where);
  return -1;
}

void DropProgram(GLuint id) {
  // Done before the record lookup, because locals can be remembered for a name that was never
  // loaded through this layer.
  g_known_fp.erase(id);
  auto it = g_progs.find(id);
  if (it == g_progs.end()) return;
  // Deletes the variants but not `id` itself. Loading calls this to replace a record while the
  // name lives on, and nvglDeleteProgramsARB deletes the name afterwards.
  for (auto& v : it->second.variants) glDeleteProgramsARB(1, &v.second);
  g_progs.erase(it);
  if (g_bound_vp == id) g_bound_vp = 0;
}

// ---------------------------------------------------------------------------------------------
// 5. Matrix tracking (helpers)
// ---------------------------------------------------------------------------------------------

// Column-major 4x4 helpers (GL's storage order).
void MulCM(const float* a, const float* b, float* out) {
  // The product is gathered in a temporary, so `out` may be the same array as `a` or `b`. The
  // result is a times b, meaning b is applied to a vector first.
  float t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      t[c * 4 + r] = s;
    }
  std::memcpy(out, t, sizeof t);
}

bool InvertCM(const float* m, float* out) {
  // Gauss-Jordan elimination on the matrix with the identity beside it: when the left half has
  // become the identity, the right half is the inverse. Everything is read into `a` first and
  // written at the end, so `out` may be `m`. Doubles keep the rounding of the steps below the
  // float result.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    // Taking the largest entry left in the column as pivot avoids dividing by a zero or tiny
    // diagonal, as with a matrix that merely swaps axes.
    int piv = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    // No usable pivot means the matrix is singular. The function returns false and `out` keeps
    // what it held.
    if (a[piv][c] == 0.0) return false;
    for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[piv][k]);
    // Copied first, since the loop overwrites a[c][c] with 1 on its way and the later columns
    // still need the old divisor. The factor `f` below is copied for the same reason.
    double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = static_cast<float>(a[r][c + 4]);
  return true;
}

void MatrixOf(GLenum pname_matrix, float* m) { glGetFloatv(pname_matrix, m); }

// The current value of a tracked slot, rows first (rows[4 * i + j] = row i, column j).
void TrackedRows(const TrackSlot& t, float* rows) {
  // Computed from the GL matrices on demand, because env registers are not updated while a matrix
  // is tracked into them.
  float m[16];
  if (t.matrix == GL_MODELVIEW) {
    MatrixOf(GL_MODELVIEW_MATRIX, m);
  } else if (t.matrix == GL_PROJECTION) {
    MatrixOf(GL_PROJECTION_MATRIX, m);
  } else if (t.matrix == GL_MODELVIEW_PROJECTION_NV) {
    float mv[16], p[16];
    MatrixOf(GL_MODELVIEW_MATRIX, mv);
    MatrixOf(GL_PROJECTION_MATRIX, p);
    // Projection times modelview, so a vertex meets the modelview matrix first, as in the fixed
    // pipeline.
    MulCM(p, mv, m);
  } else if (t.matrix == GL_TEXTURE || (t.matrix >= GL_TEXTURE0 && t.matrix <= GL_TEXTURE7)) {
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // Texture matrices are read for the active unit, so the slot's unit is selected for the read
    // and the caller's unit is put back.
    glActiveTexture(GL_TEXTURE0 + t.unit);
    MatrixOf(GL_TEXTURE_MATRIX, m);
    glActiveTexture(active);
  } else {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // The NV and ARB matrix enums are both consecutive, so the offset carries over: GL_MATRIX3_NV
    // becomes GL_MATRIX0_ARB + 3. The matrix can be read as the current one only while its mode is
    // selected, hence the switch and restore.
    glMatrixMode(GL_MATRIX0_ARB + (t.matrix - GL_MATRIX0_NV));
    MatrixOf(GL_CURRENT_MATRIX_ARB, m);
    glMatrixMode(mode);
  }
  bool inverse = t.transform == GL_INVERSE_NV || t.transform == GL_INVERSE_TRANSPOSE_NV;
  bool transpose = t.transform == GL_TRANSPOSE_NV || t.transform == GL_INVERSE_TRANSPOSE_NV;
  if (inverse) InvertCM(m, m);
  // `m` is stored by columns. A translation along x sits in m[12] and lands in rows[3], the end of
  // row 0; with transpose it lands in rows[12], the start of row 3.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) rows[4 * i + j] = transpose ? m[i * 4 + j] : m[j * 4 + i];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. Services
// ---------------------------------------------------------------------------------------------

bool nvglProgramCompiled(GLuint id) {
  auto it = g_progs.find(id);
  return it != g_progs.end() && it->second.compiled;
}

int nvglProgramErrorPosition() { return g_err_pos; }
const char* nvglProgramErrorString() { return g_err_str.c_str(); }
const std::string& nvglLastTranslation() { return g_last_translation; }

GLenum nvglGetError() {
  // Reading clears the error, so a second call returns GL_NO_ERROR unless something failed in
  // between. Errors raised by GL itself are not included.
  GLenum e = g_error;
  g_error = GL_NO_ERROR;
  return e;
}

void nvglRecord(bool on) { g_recording = on; }
bool nvglRecording() { return g_recording; }
const std::vector<std::string>& nvglCallLog() { return g_log; }
bool nvglCallLogOverflow() { return g_overflow; }
// Clears the lines and the overflow mark; recording stays on or off as it was, and the call count
// goes on.
void nvglClearCallLog() {
  g_log.clear();
  g_overflow = false;
}

uint64_t nvglCallCount() { return g_calls; }

// Tells a caller whether writing `v` would change nothing. A tracked register is refused even if
// its entry matches, since its value comes from the matrix. False means "not known to hold", not
// "holds something else".
bool nvglProgramParameterHolds(GLuint index, const GLfloat* v) {
  CheckContext();
  if (index >= static_cast<GLuint>(nvvp::kParamCount) || g_track[index / 4].matrix != GL_NONE) return false;
  return Holds(g_known_vp[index], v);
}

bool nvglFragmentLocalHolds(GLuint index, const GLfloat* v) {
  CheckContext();
  if (index >= kKnownLocals) return false;
  // Looked up by the program bound now, since local parameters belong to the program. find is used
  // so that a mere question creates no entry.
  auto it = g_known_fp.find(BoundArb(GL_FRAGMENT_PROGRAM_ARB));
  return it != g_known_fp.end() && Holds(it->second[index], v);
}

// Resets the layer's own records without a GL call: program names, variants and a running query in
// GL are not touched. Recording, the log and the call count are kept as well.
void nvglReset() {
  g_progs.clear();
  g_tracking = nvvp::Tracking();
  // Raised and not set back to 1, so the number keeps its meaning of one tracking state per
  // generation.
  ++g_tracking_gen;
  for (TrackSlot& t : g_track) t = TrackSlot();
  g_bound_vp = 0;
  g_begun_queries.clear();
  g_active_query = 0;
  g_error = GL_NO_ERROR;
  g_err_pos = -1;
  g_err_str.clear();
  g_last_translation.clear();
  ForgetParams();
}

// ---------------------------------------------------------------------------------------------
// 2. Targets and enables
// ---------------------------------------------------------------------------------------------

GLenum nvglTarget(GLenum target) { return target == GL_FRAGMENT_PROGRAM_NV ? GL_FRAGMENT_PROGRAM_ARB : target; }

void nvglEnable(GLenum cap) {
  // The caller's enum is logged before nvglTarget maps it, so the log shows what the program asked
  // for.
  Log("glEnable(0x%04x)", cap);
  glEnable(nvglTarget(cap));
}

void nvglDisable(GLenum cap) {
  Log("glDisable(0x%04x)", cap);
  glDisable(nvglTarget(cap));
}

GLboolean nvglIsEnabled(GLenum cap) { return glIsEnabled(nvglTarget(cap)); }

// ---------------------------------------------------------------------------------------------
// 3. Programs
// ---------------------------------------------------------------------------------------------

void nvglGenProgramsNV(GLsizei n, GLuint* ids) {
  // Called before logging, as the first generated name is part of the line.
  glGenProgramsARB(n, ids);
  Log("glGenProgramsNV(%d) -> %u", n, n > 0 ? ids[0] : 0u);
}

void nvglDeleteProgramsNV(GLsizei n, const GLuint* ids) { nvglDeleteProgramsARB(n, ids); }

GLboolean nvglIsProgramNV(GLuint id) {
  // A generated name alone is not enough: text must have been loaded through the layer and
  // compiled, and GL must still know the name.
  return id != 0 && nvglProgramCompiled(id) && glIsProgramARB(id) ? GL_TRUE : GL_FALSE;
}

void nvglLoadProgramNV(GLenum target, GLuint id, GLsizei len, const GLubyte* program) {
  Log("glLoadProgramNV(0x%04x, %u, %d)", target, id, len);
  if (target != GL_VERTEX_PROGRAM_NV && target != GL_FRAGMENT_PROGRAM_NV) {
    SetError(GL_INVALID_ENUM, "glLoadProgramNV");
    return;
  }
  if (id == 0 || len < 0 || !program) {
    SetError(GL_INVALID_OPERATION, "glLoadProgramNV");
    return;
  }
  const char* text = reinterpret_cast<const char*>(program);
  const size_t n = static_cast<size_t>(len);
  // Only the fragment target changes here. The NV and ARB vertex program targets have the same
  // enum value.
  const GLenum arb_target = nvglTarget(target);
  std::string arb;
  nvvp::Result tr;
  std::vector<nvfp::Named> named;
  g_last_translation.clear();
  bool nv_text = false;
  // The four cases are NV vertex text, NV fragment text, ARB text matching the target, and
  // anything else. The first two are translated, ARB text passes through unchanged, and the rest
  // is refused before the program is touched.
  if (target == GL_VERTEX_PROGRAM_NV && nvvp::IsNvVertexText(text, n)) {
    tr = nvvp::Translate(text, n, g_tracking);
    if (!tr.ok) {
      // On a translation failure the function returns before any GL call, so the earlier program
      // and its record stay in use. The position refers to the NV text the caller supplied.
      g_err_pos = tr.error_pos;
      g_err_str = tr.error;
      SetError(GL_INVALID_OPERATION, "glLoadProgramNV");
      return;
    }
    arb = tr.arb;
    nv_text = true;
    // Set for NV vertex texts; other loads leave it empty, since it was cleared above.
    g_last_translation = arb;
  } else if (target == GL_FRAGMENT_PROGRAM_NV && nvfp::IsNvFragmentText(text, n)) {
    nvfp::Result fr = nvfp::Translate(text, n);
    if (!fr.ok) {
      g_err_pos = fr.error_pos;
      g_err_str = fr.error;
      SetError(GL_INVALID_OPERATION, "glLoadProgramNV");
      return;
    }
    arb = fr.arb;
    named = std::move(fr.named);
  } else if ((target == GL_VERTEX_PROGRAM_NV && n >= 10 && std::strncmp(text, "!!ARBvp1.0", 10) == 0) ||
             (target == GL_FRAGMENT_PROGRAM_NV && n >= 10 && std::strncmp(text, "!!ARBfp1.0", 10) == 0)) {
    arb.assign(text, n);
  } else {
    g_err_pos = 0;
    g_err_str = "line 1: program text of a kind this layer does not read";
    SetError(GL_INVALID_OPERATION, "glLoadProgramNV");
    return;
  }
  // The remembered locals belong to the program's previous content. Forgotten even if the compile
  // then fails, which costs no more than repeated writes.
  g_known_fp.erase(id);
  bool ok = CompileInto(arb_target, id, arb);
  if (!ok) {
    SetError(GL_INVALID_OPERATION, "glLoadProgramNV");
    // A text that does not compile leaves a program that compiled before as it was.
    if (g_progs.count(id)) return;
  }
  // The variants were built from the old text and must go before the new record is made. This
  // comes after the compile, so that a failed load can still keep them.
  DropProgram(id);
  ProgRec& r = g_progs[id];
  r.target = arb_target;
  // A failed first load gets a record too, with this flag false, so nvglProgramCompiled reports
  // the failure.
  r.compiled = ok;
  r.nv_text = nv_text;
  if (nv_text) {
    r.text.assign(text, n);
    r.slots = tr.slots_read;
    // Must be computed after `slots`, which TrackingKey reads, and under the same g_tracking that
    // Translate was given.
    r.key = TrackingKey(r);
  }
  if (ok && !named.empty()) {
    // Writes the declared starting values into the program's locals. They belong to the program,
    // so it has to be bound while they are set.
    WithFragmentProgram(id, [&] {
      for (const nvfp::Named& nm : named) glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, nm.local, nm.value);
    });
    r.named = std::move(named);
  }
}

void nvglBindProgramNV(GLenum target, GLuint id) {
  Log("glBindProgramNV(0x%04x, %u)", target, id);
  if (target == GL_VERTEX_PROGRAM_NV) {
    BindVertex(id);
  } else if (target == GL_FRAGMENT_PROGRAM_NV) {
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, id);
  } else {
    SetError(GL_INVALID_ENUM, "glBindProgramNV");
  }
}

void nvglGenProgramsARB(GLsizei n, GLuint* ids) {
  glGenProgramsARB(n, ids);
  Log("glGenProgramsARB(%d) -> %u", n, n > 0 ? ids[0] : 0u);
}

void nvglDeleteProgramsARB(GLsizei n, const GLuint* ids) {
  for (GLsizei i = 0; i < n; ++i) {
    Log("glDeletePrograms(%u)", ids[i]);
    // Variants are released here, ahead of the caller's own names, which are deleted together
    // below.
    DropProgram(ids[i]);
  }
  glDeleteProgramsARB(n, ids);
}

void nvglBindProgramARB(GLenum target, GLuint id) {
  Log("glBindProgramARB(0x%04x, %u)", target, id);
  if (target == GL_VERTEX_PROGRAM_ARB) BindVertex(id);
  else glBindProgramARB(nvglTarget(target), id);
}

void nvglProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string) {
  GLenum t = nvglTarget(target);
  GLuint id = BoundArb(t);
  // Worked out before DropProgram, which sets g_bound_vp to 0 when it drops the bound name; the
  // last line of the function puts it back.
  const bool vertex_bound = t == GL_VERTEX_PROGRAM_ARB && g_bound_vp != 0;
  if (vertex_bound && id != g_bound_vp) {
    // A rebuilt copy is bound for the caller's name: the text belongs to the name itself.
    id = g_bound_vp;
    // glProgramStringARB writes into whatever is bound. Without this bind the text would go into
    // the variant, and the caller's name would keep its old program.
    glBindProgramARB(t, id);
  }
  Log("glProgramStringARB(0x%04x, %u, %d)", target, id, len);
  g_known_fp.erase(id);
  glProgramStringARB(t, format, len, string);
  GLint pos = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
  const GLubyte* es = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
  g_err_pos = pos;
  g_err_str = pos >= 0 && es ? reinterpret_cast<const char*>(es) : "";
  // Text loaded with no named program bound goes to GL's default object, for which no record is
  // kept.
  if (id == 0) return;
  // An existing record is kept but marked as not compiled, so ResolveVertex returns the plain name
  // and its variants are no longer chosen.
  if (pos >= 0 && g_progs.count(id)) {
    g_progs[id].compiled = false;
    return;
  }
  // The new text is ARB, so the fresh record leaves nv_text false, and variants from an earlier NV
  // text under this name are deleted.
  DropProgram(id);
  ProgRec& r = g_progs[id];
  r.target = t;
  r.compiled = pos < 0;
  if (vertex_bound) g_bound_vp = id;
}

// ---------------------------------------------------------------------------------------------
// 4. Program parameters
// ---------------------------------------------------------------------------------------------

void nvglProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Log("glProgramLocalParameter4fARB(0x%04x, %u, %g, %g, %g, %g)", target, index, x, y, z, w);
  const GLenum t = nvglTarget(target);
  // The value is remembered after the write and under the program bound at that moment, the one
  // whose local was set.
  glProgramLocalParameter4fARB(t, index, x, y, z, w);
  if (t == GL_FRAGMENT_PROGRAM_ARB) {
    const GLfloat v[4] = {x, y, z, w};
    RememberLocal(BoundArb(t), index, v);
  }
}

void nvglProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat* v) {
  nvglProgramLocalParameter4fARB(target, index, v[0], v[1], v[2], v[3]);
}

void nvglProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Log("glProgramEnvParameter4fARB(0x%04x, %u, %g, %g, %g, %g)", target, index, x, y, z, w);
  glProgramEnvParameter4fARB(nvglTarget(target), index, x, y, z, w);
  // The vertex program parameters are these registers; a write here is not followed.
  if (nvglTarget(target) == GL_VERTEX_PROGRAM_ARB) ForgetVertex(index);
}

void nvglProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat* v) {
  nvglProgramEnvParameter4fARB(target, index, v[0], v[1], v[2], v[3]);
}

void nvglProgramNamedParameter4fvNV(GLuint id, GLsizei len, const GLubyte* name, const GLfloat* v) {
  // The name may lack a closing zero, so its length is passed as the precision; a null name or a
  // length of zero or less prints as nothing.
  Log("glProgramNamedParameter4fvNV(%u, %.*s, %g, %g, %g, %g)", id, name && len > 0 ? static_cast<int>(len) : 0,
      name ? reinterpret_cast<const char*>(name) : "", v[0], v[1], v[2], v[3]);
  int local = NamedLocal(id, len, name, "glProgramNamedParameter4fvNV");
  if (local < 0) return;
  // Goes straight to GL without RememberLocal, since declared names lie above the numbered locals
  // that are followed.
  WithFragmentProgram(id, [&] { glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(local), v); });
}

void nvglProgramNamedParameter4fNV(GLuint id, GLsizei len, const GLubyte* name, GLfloat x, GLfloat y, GLfloat z,
                                   GLfloat w) {
  const GLfloat v[4] = {x, y, z, w};
  nvglProgramNamedParameter4fvNV(id, len, name, v);
}

void nvglGetProgramNamedParameterfvNV(GLuint id, GLsizei len, const GLubyte* name, GLfloat* params) {
  // On failure `params` is left as it was and the error is recorded.
  int local = NamedLocal(id, len, name, "glGetProgramNamedParameterfvNV");
  if (local < 0) return;
  WithFragmentProgram(id, [&] {
    glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(local), params);
  });
}

void nvglProgramParameter4fNV(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  Log("glProgramParameter4fNV(0x%04x, %u, %g, %g, %g, %g)", target, index, x, y, z, w);
  if (target != GL_VERTEX_PROGRAM_NV) {
    SetError(GL_INVALID_ENUM, "glProgramParameter4fNV");
    return;
  }
  if (index >= static_cast<GLuint>(nvvp::kParamCount)) {
    SetError(GL_INVALID_VALUE, "glProgramParameter4fNV");
    return;
  }
  // A tracked slot gets its value from the matrix, so the write is refused. With slot 2 tracked,
  // indices 8 to 11 are blocked and 7 and 12 are free.
  if (g_track[index / 4].matrix != GL_NONE) {
    SetError(GL_INVALID_OPERATION, "glProgramParameter4fNV (tracked register)");
    return;
  }
  // The checks come first, so a refused call reaches neither the register nor the table of known
  // values.
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, index, x, y, z, w);
  const GLfloat v[4] = {x, y, z, w};
  RememberVertex(index, v);
}

void nvglProgramParameter4fvNV(GLenum target, GLuint index, const GLfloat* v) {
  nvglProgramParameter4fNV(target, index, v[0], v[1], v[2], v[3]);
}

void nvglProgramParameters4fvNV(GLenum target, GLuint index, GLsizei count, const GLfloat* v) {
  // Each register is checked and logged on its own, so a run that crosses a tracked slot or the
  // end of the range still sets the registers that are allowed.
  for (GLsizei i = 0; i < count; ++i) nvglProgramParameter4fNV(target, index + i, v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]);
}

void nvglGetProgramParameterfvNV(GLenum target, GLuint index, GLenum pname, GLfloat* params) {
  if (target != GL_VERTEX_PROGRAM_NV || pname != GL_PROGRAM_PARAMETER_NV) {
    SetError(GL_INVALID_ENUM, "glGetProgramParameterfvNV");
    return;
  }
  if (index >= static_cast<GLuint>(nvvp::kParamCount)) {
    SetError(GL_INVALID_VALUE, "glGetProgramParameterfvNV");
    return;
  }
  const TrackSlot& t = g_track[index / 4];
  if (t.matrix != GL_NONE) {
    float rows[16];
    TrackedRows(t, rows);
    // Picks one row of the tracked matrix: index 6 belongs to slot 1 and is its row 2, starting at
    // rows[8].
    std::memcpy(params, rows + 4 * (index % 4), 4 * sizeof(float));
    return;
  }
  glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, index, params);
}

// ---------------------------------------------------------------------------------------------
// 5. Matrix tracking
// ---------------------------------------------------------------------------------------------

void nvglTrackMatrixNV(GLenum target, GLuint address, GLenum matrix, GLenum transform) {
  Log("glTrackMatrixNV(0x%04x, %u, 0x%04x, 0x%04x)", target, address, matrix, transform);
  if (target != GL_VERTEX_PROGRAM_NV) {
    SetError(GL_INVALID_ENUM, "glTrackMatrixNV");
    return;
  }
  // Tracking covers a whole slot, so the address must be the first of four registers: 0, 4 and so
  // on up to 252.
  if (address % 4 != 0 || address >= static_cast<GLuint>(nvvp::kParamCount)) {
    SetError(GL_INVALID_VALUE, "glTrackMatrixNV");
    return;
  }
  const int slot = static_cast<int>(address / 4);
  TrackSlot& t = g_track[slot];
  if (matrix == GL_NONE) {
    if (t.matrix != GL_NONE) {
      // The registers keep the last tracked value.
      float rows[16];
      // Must run before the slot is reset below, as it needs the matrix, transform and unit that
      // were tracked. The registers held older numbers until now, so the rows are written and
      // remembered as ordinary values.
      TrackedRows(t, rows);
      for (int i = 0; i < 4; ++i) {
        glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, address + i, rows + 4 * i);
        RememberVertex(address + i, rows + 4 * i);
      }
    }
    t = TrackSlot();
    g_tracking.binding[slot].clear();
    ++g_tracking_gen;
  } else {
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // GL_TEXTURE is fixed to the unit active at this moment: with GL_TEXTURE2 active it gives 2,
    // and later unit changes do not move it. GL_TEXTURE0 to GL_TEXTURE7 name their unit
    // themselves, and other matrices use 0.
    int unit = matrix == GL_TEXTURE ? active - GL_TEXTURE0 : (matrix >= GL_TEXTURE0 && matrix <= GL_TEXTURE7) ? static_cast<int>(matrix - GL_TEXTURE0) : 0;
    std::string b = nvvp::TrackBinding(matrix, transform, unit);
    // An unknown matrix or transform is refused before anything is stored, so the slot keeps its
    // earlier tracking.
    if (b.empty()) {
      SetError(GL_INVALID_ENUM, "glTrackMatrixNV");
      return;
    }
    t.matrix = matrix;
    t.transform = transform;
    t.unit = unit;
    g_tracking.binding[slot] = b;
    ++g_tracking_gen;
  }
  // The program in use may now need other matrix rows, so it is bound again by the caller's name,
  // which picks or builds the variant for the new tracking. Otherwise drawing would go on with the
  // old one until the next bind.
  if (g_bound_vp != 0 && g_progs.count(g_bound_vp)) BindVertex(g_bound_vp);
}

void nvglGetTrackMatrixivNV(GLenum target, GLuint address, GLenum pname, GLint* params) {
  if (target != GL_VERTEX_PROGRAM_NV || address % 4 != 0 || address >= static_cast<GLuint>(nvvp::kParamCount)) {
    SetError(GL_INVALID_VALUE, "glGetTrackMatrixivNV");
    return;
  }
  const TrackSlot& t = g_track[address / 4];
  // Answers from the caller's enums, so an untracked slot gives GL_NONE and GL_IDENTITY_NV.
  if (pname == GL_TRACK_MATRIX_NV) *params = static_cast<GLint>(t.matrix);
  else if (pname == GL_TRACK_MATRIX_TRANSFORM_NV) *params = static_cast<GLint>(t.transform);
  else SetError(GL_INVALID_ENUM, "glGetTrackMatrixivNV");
}

// ---------------------------------------------------------------------------------------------
// 6. Occlusion queries
// ---------------------------------------------------------------------------------------------

void nvglGenOcclusionQueriesNV(GLsizei n, GLuint* ids) {
  glGenQueriesARB(n, ids);
  Log("glGenOcclusionQueriesNV(%d) -> %u", n, n > 0 ? ids[0] : 0u);
}

void nvglDeleteOcclusionQueriesNV(GLsizei n, const GLuint* ids) {
  for (GLsizei i = 0; i < n; ++i) {
    // GL may hand out a deleted name again; forgetting it here makes the new query count as never
    // begun.
    g_begun_queries.erase(ids[i]);
    if (g_active_query == ids[i]) {
      // An active query is ended before its name is deleted, and g_active_query is cleared so that
      // a new one can begin.
      glEndQueryARB(GL_SAMPLES_PASSED_ARB);
      g_active_query = 0;
    }
  }
  Log("glDeleteOcclusionQueriesNV(%d)", n);
  glDeleteQueriesARB(n, ids);
}

GLboolean nvglIsOcclusionQueryNV(GLuint id) { return glIsQueryARB(id); }

void nvglBeginOcclusionQueryNV(GLuint id) {
  Log("glBeginOcclusionQueryNV(%u)", id);
  // Queries do not nest: a second begin is refused and the first keeps counting.
  if (id == 0 || g_active_query != 0) {
    SetError(GL_INVALID_OPERATION, "glBeginOcclusionQueryNV");
    return;
  }
  glBeginQueryARB(GL_SAMPLES_PASSED_ARB, id);
  g_active_query = id;
  g_begun_queries.insert(id);
}

void nvglEndOcclusionQueryNV() {
  Log("glEndOcclusionQueryNV()");
  if (g_active_query == 0) {
    SetError(GL_INVALID_OPERATION, "glEndOcclusionQueryNV");
    return;
  }
  glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  g_active_query = 0;
}

void nvglGetOcclusionQueryuivNV(GLuint id, GLenum pname, GLuint* params) {
  if (pname != GL_PIXEL_COUNT_NV && pname != GL_PIXEL_COUNT_AVAILABLE_NV) {
    SetError(GL_INVALID_ENUM, "glGetOcclusionQueryuivNV");
    return;
  }
  // The count is not final while the query runs, so an error is recorded and the caller gets 0.
  if (id != 0 && id == g_active_query) {
    SetError(GL_INVALID_OPERATION, "glGetOcclusionQueryuivNV (query active)");
    *params = 0;
    return;
  }
  if (!g_begun_queries.count(id)) {
    // Never begun: the driver would raise an error and write nothing.
    *params = 0;
    return;
  }
  // Asking for the count waits until GL has finished the query. Asking for availability returns at
  // once, so callers can poll with it first.
  glGetQueryObjectuivARB(id, pname == GL_PIXEL_COUNT_NV ? GL_QUERY_RESULT_ARB : GL_QUERY_RESULT_AVAILABLE_ARB, params);
}

void nvglGetOcclusionQueryivNV(GLuint id, GLenum pname, GLint* params) {
  // Starts at 0 because the unsigned version writes nothing when `pname` is refused; the caller
  // then reads 0.
  GLuint v = 0;
  nvglGetOcclusionQueryuivNV(id, pname, &v);
  *params = static_cast<GLint>(v);
}

// ---------------------------------------------------------------------------------------------
// 7. Vertex attributes
// ---------------------------------------------------------------------------------------------

namespace {

// Selects a client texture unit for the length of f. Texture coordinate arrays are set and enabled
// per unit, and the caller's own selection must survive.
template <typename F>
void WithClientTexture(GLuint unit, F f) {
  GLint prev = GL_TEXTURE0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &prev);
  glClientActiveTexture(GL_TEXTURE0 + unit);
  f();
  glClientActiveTexture(static_cast<GLenum>(prev));
}

// Uses the same split as nvglVertexAttribPointerARB: 0 is the position, 2 the normal, 3 the
// colour, and 8 to 15 the texture coordinates of units 0 to 7, so index 10 means unit 2. The rest
// are generic arrays. If the two functions disagreed, an array would be enabled whose pointer was
// never set.
void ClientArray(GLuint index, bool on) {
  auto set = [on](GLenum a) { on ? glEnableClientState(a) : glDisableClientState(a); };
  if (index == 0) set(GL_VERTEX_ARRAY);
  else if (index == 2) set(GL_NORMAL_ARRAY);
  else if (index == 3) set(GL_COLOR_ARRAY);
  else if (index >= 8 && index <= 15) WithClientTexture(index - 8, [&] { set(GL_TEXTURE_COORD_ARRAY); });
  else if (on) glEnableVertexAttribArrayARB(index);
  else glDisableVertexAttribArrayARB(index);
}

}  // namespace

void nvglVertexAttribPointerARB(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer) {
  Log("glVertexAttribPointer(%u, %d, 0x%04x, %d, %d)", index, size, type, normalized, stride);
  if (index >= 16) {
    SetError(GL_INVALID_VALUE, "glVertexAttribPointer");
    return;
  }
  if (index == 0 || index == 2 || index == 3 || index >= 8) {
    // The ordinary arrays normalise integer normals and colours always, other integers never.
    const bool integer = type != GL_FLOAT && type != GL_DOUBLE;
    // A colour of unsigned bytes with normalisation fits, as does a texture coordinate of shorts
    // without it. A texture coordinate of shorts with normalisation records an error. Float and
    // double data are not checked.
    const bool always = index == 2 || index == 3;
    if (integer && (normalized != GL_FALSE) != always)
      SetError(GL_INVALID_VALUE, "glVertexAttribPointer (normalisation the ordinary array cannot take)");
  }
  if (index == 0) {
    glVertexPointer(size, type, stride, pointer);
  } else if (index == 2) {
    // glNormalPointer takes no size and reads three components, so another size cannot be passed
    // on and the pointer is left unset.
    if (size != 3) {
      SetError(GL_INVALID_VALUE, "glVertexAttribPointer (normal needs 3 components)");
      return;
    }
    glNormalPointer(type, stride, pointer);
  } else if (index == 3) {
    glColorPointer(size, type, stride, pointer);
  } else if (index >= 8) {
    WithClientTexture(index - 8, [&] { glTexCoordPointer(size, type, stride, pointer); });
  } else {
    // Reached by indices 1 and 4 to 7, which have no ordinary array here; for these the
    // normalisation flag goes to GL as given.
    glVertexAttribPointerARB(index, size, type, normalized, stride, pointer);
  }
}

void nvglVertexAttribPointerNV(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  // NV arrays normalise unsigned bytes only.
  nvglVertexAttribPointerARB(index, size, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride, pointer);
}

void nvglEnableVertexAttribArrayARB(GLuint index) {
  Log("glEnableVertexAttribArray(%u)", index);
  if (index >= 16) {
    SetError(GL_INVALID_VALUE, "glEnableVertexAttribArray");
    return;
  }
  // The range was checked above, which ClientArray relies on: it would pass an index of 16 or more
  // to GL as a generic array.
  ClientArray(index, true);
}

void nvglDisableVertexAttribArrayARB(GLuint index) {
  Log("glDisableVertexAttribArray(%u)", index);
  if (index >= 16) {
    SetError(GL_INVALID_VALUE, "glDisableVertexAttribArray");
    return;
  }
  ClientArray(index, false);
}

// NV fragment-program text to ARB fragment-program text.
//
// Sections:
//   1. operands (temporaries, attributes, parameters, the output)
//   2. declarations and instructions
//   3. the ARB text
//
// NV temporaries start at zero, ARB ones are undefined: a temporary read before all of the read
// components were written is cleared first, as the vertex translator does. R and H temporaries
// are kept apart (the NV hardware overlays two H registers on one R register; no program of
// ours relies on that).
#include "platform/gl/nv_fp.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/gl/nv_text.h"

namespace nvfp {

// Reads a fragment program in NV text form and writes the same instructions as ARB text. Translate
// parses the statements through a Translator into a list of Instr, scans that list for temporaries
// that must be cleared, then prints it. Operands are stored already spelled the ARB way, so
// printing only joins strings. A syntax error sets the parser's failed flag, which ends the parse,
// and the result then carries the error and its position instead of a program. Declared names
// become program.local slots and are returned with their values.
bool IsNvFragmentText(const char* text, size_t len) {
  return text && len >= 7 && std::strncmp(text, "!!FP1.0", 7) == 0;
}

namespace {

using nvtext::ComponentBits;
using nvtext::kEnd;
using nvtext::kIdent;
using nvtext::kNumber;
using nvtext::Parser;
using nvtext::ParseSuffix;

// ---------------------------------------------------------------------------------------------
// 1. Operands
// ---------------------------------------------------------------------------------------------

enum RegFile { kTemp, kAttrib, kLocal, kOutput };

// Source fills negate and swizzle, Dest fills mask, and the fields of the other kind keep their
// defaults. pos is where the operand starts in the text, for error messages.
struct Operand {
  RegFile file = kTemp;
  std::string name;     // temporary name ("R3", "H12"); ARB binding for the others
  bool negate = false;
  std::string swizzle;  // "" (xyzw), one letter, or four letters
  std::string mask;     // destination write mask, "" = all
  int pos = 0;
};

struct AttribName {
  const char* nv;
  const char* arb;
};
const AttribName kAttribs[] = {
    {"WPOS", "fragment.position"},        {"COL0", "fragment.color.primary"},
    {"COL1", "fragment.color.secondary"}, {"FOGC", "fragment.fogcoord"},
    {"TEX0", "fragment.texcoord[0]"},     {"TEX1", "fragment.texcoord[1]"},
    {"TEX2", "fragment.texcoord[2]"},     {"TEX3", "fragment.texcoord[3]"},
    {"TEX4", "fragment.texcoord[4]"},     {"TEX5", "fragment.texcoord[5]"},
    {"TEX6", "fragment.texcoord[6]"},     {"TEX7", "fragment.texcoord[7]"},
};

// "R0"-"R31" and "H0"-"H63", without leading zeros.
bool IsTemp(const std::string& id) {
  if (id.size() < 2 || id.size() > 3 || (id[0] != 'R' && id[0] != 'H')) return false;
  for (size_t i = 1; i < id.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
  if (id.size() == 3 && id[1] == '0') return false;
  // At most two digits are left here, so atoi cannot overflow: R31 and H63 pass, R32 and H64 do
  // not.
  return std::atoi(id.c_str() + 1) <= (id[0] == 'R' ? 31 : 63);
}

// "TEX0"-"TEX15" as a texture image unit.
int TextureUnit(const std::string& id) {
  // Declare uses this too, to keep unit names reserved. TEX16 gives -1, so it is no unit and may
  // be declared as a parameter.
  if (id.size() < 4 || id.size() > 5 || id.compare(0, 3, "TEX") != 0) return -1;
  for (size_t i = 3; i < id.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return -1;
  if (id.size() == 5 && id[3] == '0') return -1;
  int u = std::atoi(id.c_str() + 3);
  return u <= 15 ? u : -1;
}

// Parser state and the names declared so far. The methods that read operands return false once an
// error is recorded, and on success leave the current token just past what they read.
struct Translator {
  Parser ps;
  std::vector<Named> named;

  // The pointer goes into the vector, so it must not be kept across a Declare, whose push_back may
  // move the elements.
  const Named* Find(const std::string& name) const {
    for (const Named& n : named)
      if (n.name == name) return &n;
    return nullptr;
  }

  // Called with the current token still on the letter before the bracket, which it skips. Whatever
  // token stands inside is accepted, as it may be a name or a number; the caller judges it and
  // reports errors at inner_pos.
  bool Bracketed(std::string* inner, int* inner_pos) {
    ps.Next();
    if (!ps.Expect("[")) return false;
    *inner_pos = ps.tok.pos;
    if (ps.tok.kind == kEnd) {
      ps.Fail(ps.tok.pos, "expected a register name");
      return false;
    }
    *inner = ps.tok.text;
    ps.Next();
    return ps.Expect("]");
  }

  bool Source(Operand* o) {
    o->pos = ps.tok.pos;
    if (ps.Is("-")) {
      o->negate = true;
      ps.Next();
    }
    if (ps.Is("|")) {
      ps.Fail(ps.tok.pos, "absolute-value operands are not read");
      return false;
    }
    if (ps.Is("{") || ps.tok.kind == kNumber) {
      ps.Fail(ps.tok.pos, "inline constants are not read (DECLARE a named parameter)");
      return false;
    }
    if (ps.tok.kind != kIdent) {
      ps.Fail(ps.tok.pos, "expected a source register");
      return false;
    }
    const std::string id = ps.tok.text;
    const int at = ps.tok.pos;
    std::string inner;
    int inner_pos = 0;
    if (IsTemp(id)) {
      o->file = kTemp;
      o->name = id;
      ps.Next();
    } else if (id == "f") {
      if (!Bracketed(&inner, &inner_pos)) return false;
      const char* arb = nullptr;
      for (const AttribName& a : kAttribs)
        if (inner == a.nv) arb = a.arb;
      if (!arb) {
        ps.Fail(inner_pos, "unknown fragment attribute '" + inner + "'");
        return false;
      }
      o->file = kAttrib;
      o->name = arb;
    } else if (id == "p") {
      if (!Bracketed(&inner, &inner_pos)) return false;
      // Two characters at most keep atoi in range, and the digit test refuses names and fractions.
      bool digits = !inner.empty() && inner.size() <= 2;
      for (char c : inner) digits = digits && std::isdigit(static_cast<unsigned char>(c));
      if (!digits || std::atoi(inner.c_str()) >= kLocalCount) {
        ps.Fail(inner_pos, "local parameter '" + inner + "' out of range");
        return false;
      }
      o->file = kLocal;
      // Rebuilt from the parsed number, so a leading zero is dropped: p[00] becomes
      // program.local[0].
      o->name = "program.local[" + std::to_string(std::atoi(inner.c_str())) + "]";
    } else if (id == "o") {
      ps.Fail(at, "result registers cannot be read");
      return false;
    } else if (const Named* n = Find(id)) {
      o->file = kLocal;
      o->name = "program.local[" + std::to_string(n->local) + "]";
      ps.Next();
    } else {
      ps.Fail(at, "undeclared name '" + id + "'");
      return false;
    }
    return ParseSuffix(ps, false, &o->swizzle);
  }

  bool Dest(Operand* o) {
    o->pos = ps.tok.pos;
    if (ps.tok.kind != kIdent) {
      ps.Fail(ps.tok.pos, "expected a destination register");
      return false;
    }
    const std::string id = ps.tok.text;
    if (IsTemp(id)) {
      o->file = kTemp;
      o->name = id;
      ps.Next();
    } else if (id == "o") {
      std::string inner;
      int inner_pos = 0;
      if (!Bracketed(&inner, &inner_pos)) return false;
      if (inner != "COLR") {
        ps.Fail(inner_pos, "result register '" + inner + "' is not written by this layer (only o[COLR])");
        return false;
      }
      o->file = kOutput;
      o->name = "result.color";
    } else {
      ps.Fail(o->pos, "'" + id + "' cannot be written");
      return false;
    }
    if (!ParseSuffix(ps, true, &o->mask)) return false;
    if (ps.Is("(")) {
      ps.Fail(ps.tok.pos, "condition codes are not read");
      return false;
    }
    return true;
  }

  // ---------------------------------------------------------------------------------------------
  // 2. Declarations and instructions
  // ---------------------------------------------------------------------------------------------

  bool Number(float* out) {
    // The sign arrives as a token of its own, so it is remembered and applied after the
    // conversion.
    bool neg = false;
    if (ps.Is("-") || ps.Is("+")) {
      neg = ps.Is("-");
      ps.Next();
    }
    if (ps.tok.kind != kNumber) {
      ps.Fail(ps.tok.pos, "expected a number");
      return false;
    }
    float v = std::strtof(ps.tok.text.c_str(), nullptr);
    *out = neg ? -v : v;
    ps.Next();
    return true;
  }

  void Declare() {
    ps.Next();
    const int at = ps.tok.pos;
    if (ps.tok.kind != kIdent) {
      ps.Fail(at, "expected a name to declare");
      return;
    }
    const std::string name = ps.tok.text;
    // Source tests for temporaries, f, p and o before it looks up declared names, so a parameter
    // called R1 could never be read.
    if (IsTemp(name) || name == "f" || name == "p" || name == "o" || TextureUnit(name) >= 0) {
      ps.Fail(at, "'" + name + "' is a register name");
      return;
    }
    if (Find(name)) {
      ps.Fail(at, "'" + name + "' declared twice");
      return;
    }
    Named n;
    n.name = name;
    // p[n] reaches only slots below kLocalCount, so declared names start there and the two kinds
    // cannot collide: the third name gets kLocalCount + 2.
    n.local = kLocalCount + static_cast<int>(named.size());
    ps.Next();
    if (ps.Is("=")) {
      ps.Next();
      if (ps.Is("{")) {
        // Missing components: y and z 0, w 1.
        float v[4] = {0, 0, 0, 1};
        int count = 0;
        ps.Next();
        do {
          if (count > 0) ps.Next();
          // Checked before the number is read, so v is never indexed past its fourth element.
          if (count == 4) {
            ps.Fail(ps.tok.pos, "more than four components");
            return;
          }
          if (!Number(&v[count])) return;
          ++count;
        } while (ps.Is(","));
        if (!ps.Expect("}")) return;
        // { 2, 3 } ends up as 2, 3, 0, 1.
        std::memcpy(n.value, v, sizeof v);
      } else {
        float s = 0;
        if (!Number(&s)) return;
        // A bare number fills the whole vector, unlike a one-element list: 2 gives 2, 2, 2, 2
        // while { 2 } gives 2, 0, 0, 1.
        for (float& c : n.value) c = s;
      }
    }
    if (!ps.Expect(";")) return;
    // Added only after the closing semicolon, so a declaration that failed leaves no entry and
    // takes no slot.
    named.push_back(n);
  }
};

// The shape decides how an instruction is read: kVector and kScalar take one source, kScalar2 and
// kBinary two, kTriple three, and kTexture one followed by a unit and a target. The two scalar
// shapes also insist on single-component sources.
enum OpShape { kVector, kScalar, kScalar2, kBinary, kTriple, kTexture };

struct OpInfo {
  const char* name;
  OpShape shape;
};

// Opcode compares exactly three letters, so a new entry must have a three-letter name, and it is
// printed unchanged as the ARB instruction.
const OpInfo kOps[] = {
    {"MOV", kVector}, {"FLR", kVector}, {"FRC", kVector}, {"LIT", kVector}, {"EX2", kScalar},
    {"LG2", kScalar}, {"RCP", kScalar}, {"RSQ", kScalar}, {"COS", kScalar}, {"SIN", kScalar},
    {"POW", kScalar2}, {"ADD", kBinary}, {"SUB", kBinary}, {"MUL", kBinary}, {"DP3", kBinary},
    {"DP4", kBinary}, {"DST", kBinary}, {"MAX", kBinary}, {"MIN", kBinary}, {"SGE", kBinary},
    {"SLT", kBinary}, {"MAD", kTriple}, {"LRP", kTriple}, {"TEX", kTexture}, {"TXP", kTexture},
};

// One parsed statement. Only the first nsrc entries of src are filled, and unit and target have a
// meaning only for the kTexture shape.
struct Instr {
  const OpInfo* op = nullptr;
  bool sat = false;
  Operand dst;
  Operand src[3];
  int nsrc = 0;
  int unit = 0;
  const char* target = "";
};

// "MUL", "MULR", "MULH_SAT", ...: the precision suffix is dropped (ARB computes at full
// precision), "_SAT" kept.
const OpInfo* Opcode(const std::string& t, bool* sat) {
  if (t.size() < 3) return nullptr;
  const OpInfo* op = nullptr;
  for (const OpInfo& o : kOps)
    if (t.compare(0, 3, o.name) == 0) op = &o;
  if (!op) return nullptr;
  std::string rest = t.substr(3);
  // MULH_SAT leaves "H_SAT", then "_SAT", and is accepted as saturating; MULRC leaves "C" and is
  // refused. Texture instructions take no precision letter, so TEXR is refused too.
  if (op->shape != kTexture && !rest.empty() && (rest[0] == 'R' || rest[0] == 'H' || rest[0] == 'X'))
    rest.erase(0, 1);
  *sat = rest == "_SAT";
  return rest.empty() || *sat ? op : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. The ARB text
// ---------------------------------------------------------------------------------------------

Result Translate(const char* text, size_t len) {
  Result res;
  Translator tr;
  Parser& ps = tr.ps;
  ps.s = text;
  ps.n = static_cast<int>(len);
  ps.floats = true;
  if (!IsNvFragmentText(text, len)) {
    ps.Fail(0, "not an NV fragment program (\"!!FP1.0\" expected)");
  } else {
    ps.p = 7;
    // A word character straight after the seven header characters makes it a different, longer
    // header, such as "!!FP1.0x".
    if (ps.p < ps.n && (std::isalnum(static_cast<unsigned char>(text[7])) || text[7] == '_'))
      ps.Fail(7, "bad program header");
    ps.Next();
  }

  std::vector<Instr> prog;
  while (!ps.failed) {
    if (ps.tok.kind == kEnd) {
      ps.Fail(ps.tok.pos, "missing END");
      break;
    }
    // Parsing stops here, so text after END is not looked at.
    if (ps.Is("END")) break;
    // Declarations may stand between instructions, but a name must be declared before the
    // instruction that uses it, because Source looks it up at once. Declare returns nothing; the
    // loop condition catches its errors.
    if (ps.Is("DECLARE")) {
      tr.Declare();
      continue;
    }
    Instr in;
    if (ps.tok.kind == kIdent) in.op = Opcode(ps.tok.text, &in.sat);
    if (!in.op) {
      ps.Fail(ps.tok.pos, ps.tok.kind == kIdent ? "unknown instruction '" + ps.tok.text + "'" : "expected an instruction");
      break;
    }
    ps.Next();
    if (!tr.Dest(&in.dst)) break;
    const OpShape shape = in.op->shape;
    in.nsrc = shape == kBinary || shape == kScalar2 ? 2 : shape == kTriple ? 3 : 1;
    for (int i = 0; i < in.nsrc && !ps.failed; ++i) {
      if (!ps.Expect(",")) break;
      if (!tr.Source(&in.src[i])) break;
      // The swizzle must be one letter: R0.x passes, while plain R0 and R0.xyzw are errors.
      if ((shape == kScalar || shape == kScalar2) && in.src[i].swizzle.size() != 1)
        ps.Fail(in.src[i].pos, std::string(in.op->name) + " needs a scalar source (.x, .y, .z or .w)");
    }
    // A break in the source loop leaves only that loop, so the failed flag is tested again here
    // and before the semicolon.
    if (!ps.failed && shape == kTexture) {
      if (ps.Expect(",")) {
        in.unit = TextureUnit(ps.tok.kind == kIdent ? ps.tok.text : std::string());
        if (in.unit < 0) ps.Fail(ps.tok.pos, "expected a texture unit TEX0 to TEX15");
        else ps.Next();
      }
      if (!ps.failed && ps.Expect(",")) {
        if (ps.Is("2D")) in.target = "2D";
        else if (ps.Is("CUBE")) in.target = "CUBE";
        else ps.Fail(ps.tok.pos, "texture target '" + ps.tok.text + "' is not read (2D or CUBE)");
        if (!ps.failed) ps.Next();
      }
    }
    if (ps.failed || !ps.Expect(";")) break;
    prog.push_back(in);
  }
  if (!ps.failed) {
    bool colour = false;
    // A write with a partial mask counts as well: o[COLR].x is enough.
    for (const Instr& in : prog) colour |= in.dst.file == kOutput;
    if (!colour) ps.Fail(ps.tok.pos, "o[COLR] is never written");
  }
  if (ps.failed) {
    res.error_pos = ps.err_pos;
    res.error = ps.err;
    return res;
  }

  // Temporaries declared in name order; those read before being written cleared first.
  std::map<std::string, int> written;
  std::map<std::string, bool> needs_clear;
  for (const Instr& in : prog) {
    // Sources are looked at before the destination is marked, because an instruction reads before
    // it writes: ADD R0, R0, R1 as the first use of R0 must still clear R0.
    for (int i = 0; i < in.nsrc; ++i) {
      const Operand& o = in.src[i];
      if (o.file != kTemp) continue;
      // The lookup adds an entry with no bits for a temporary not seen before, so one that is only
      // read still gets its TEMP line.
      int& w = written[o.name];
      // With only R0.xy written so far, reading R0.x needs nothing, but reading R0.z marks R0 for
      // clearing. There are no branches, so text order is the order of execution.
      if (ComponentBits(o.swizzle) & ~w) needs_clear[o.name] = true;
    }
    if (in.dst.file == kTemp) written[in.dst.name] |= ComponentBits(in.dst.mask);
  }

  std::string out = "!!ARBfp1.0\n";
  for (const auto& t : written) out += "TEMP " + t.first + ";\n";
  // The clears go ahead of the translated instructions, so they cannot wipe a value the program
  // has written. nvZero is declared only when a clear uses it.
  if (!needs_clear.empty()) {
    out += "PARAM nvZero = { 0.0, 0.0, 0.0, 0.0 };\n";
    for (const auto& t : needs_clear) out += "MOV " + t.first + ", nvZero;\n";
  }
  for (const Instr& in : prog) {
    // MULH_SAT o[COLR].xyz, f[COL0], -R0.x; comes out as MUL_SAT result.color.xyz,
    // fragment.color.primary, -R0.x;
    out += std::string(in.op->name) + (in.sat ? "_SAT " : " ") + in.dst.name;
    if (!in.dst.mask.empty()) out += "." + in.dst.mask;
    for (int i = 0; i < in.nsrc; ++i) {
      const Operand& o = in.src[i];
      out += std::string(", ") + (o.negate ? "-" : "") + o.name;
      if (!o.swizzle.empty()) out += "." + o.swizzle;
    }
    // TEX R0, f[TEX0], TEX1, 2D; ends as TEX R0, fragment.texcoord[0], texture[1], 2D; so the
    // coordinate set and the image unit stay independent.
    if (in.op->shape == kTexture) out += ", texture[" + std::to_string(in.unit) + "], " + in.target;
    out += ";\n";
  }
  out += "END\n";
  res.ok = true;
  res.arb = out;
  res.named = tr.named;
  return res;
}

}  // namespace nvfp

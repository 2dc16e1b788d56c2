// NV vertex-program text to ARB vertex-program text.
//
// Sections:
//   1. tracking bindings
//   2. scanner
//   3. operands (registers, masks, swizzles)
//   4. instructions and the ARB text
//
// Register names carry over (R0-R11, A0); attributes become the ARB names the attribute
// aliasing of the layer feeds (vertex.position, vertex.normal, vertex.color, vertex.texcoord[n],
// vertex.attrib[n] for the rest). NV temporaries start at zero, ARB ones are undefined: a
// temporary read before all of the read components were written is cleared first.
#include "platform/gl/nv_vp.h"

#include "platform/gl/nv_text.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace nvvp {

// ---------------------------------------------------------------------------------------------
// 1. Tracking bindings
// ---------------------------------------------------------------------------------------------

std::string TrackBinding(unsigned matrix, unsigned transform, int active_texture_unit) {
  std::string m;
  if (matrix == GL_MODELVIEW) {
    m = "state.matrix.modelview";
  } else if (matrix == GL_PROJECTION) {
    m = "state.matrix.projection";
  } else if (matrix == GL_MODELVIEW_PROJECTION_NV) {
    m = "state.matrix.mvp";
  } else if (matrix == GL_TEXTURE) {
    m = "state.matrix.texture[" + std::to_string(active_texture_unit) + "]";
  } else if (matrix >= GL_TEXTURE0 && matrix <= GL_TEXTURE7) {
    m = "state.matrix.texture[" + std::to_string(matrix - GL_TEXTURE0) + "]";
  } else if (matrix >= GL_MATRIX0_NV && matrix <= GL_MATRIX7_NV) {
    m = "state.matrix.program[" + std::to_string(matrix - GL_MATRIX0_NV) + "]";
  } else {
    return std::string();
  }
  switch (transform) {
    case GL_IDENTITY_NV: return m;
    case GL_INVERSE_NV: return m + ".inverse";
    case GL_TRANSPOSE_NV: return m + ".transpose";
    case GL_INVERSE_TRANSPOSE_NV: return m + ".invtrans";
    default: return std::string();
  }
}

bool IsNvVertexText(const char* text, size_t len) {
  return text && len >= 7 && (std::strncmp(text, "!!VP1.0", 7) == 0 || std::strncmp(text, "!!VP1.1", 7) == 0);
}

namespace {

// ---------------------------------------------------------------------------------------------
// 2. Scanner (shared with the fragment translator)
// ---------------------------------------------------------------------------------------------

using nvtext::ComponentBits;
using nvtext::kEnd;
using nvtext::kIdent;
using nvtext::kNumber;
using nvtext::kPunct;
using nvtext::Parser;
using nvtext::ParseSuffix;

// ---------------------------------------------------------------------------------------------
// 3. Operands
// ---------------------------------------------------------------------------------------------

enum RegFile { kTemp, kAttrib, kParam, kParamRel, kOutput, kAddress };

struct Operand {
  RegFile file = kTemp;
  int index = 0;        // temp, attribute, parameter, output number; offset for kParamRel
  bool negate = false;
  std::string swizzle;  // "" (xyzw), one letter, or four letters
  std::string mask;     // destination write mask, "" = all
  int pos = 0;
};

const char* const kAttribNames[16] = {"OPOS", "WGHT", "NRML", "COL0", "COL1", "FOGC", nullptr, nullptr,
                                      "TEX0", "TEX1", "TEX2", "TEX3", "TEX4", "TEX5", "TEX6", "TEX7"};

struct OutputName {
  const char* nv;
  const char* arb;
};
const OutputName kOutputs[] = {
    {"HPOS", "result.position"},           {"COL0", "result.color"},
    {"COL1", "result.color.secondary"},    {"BFC0", "result.color.back"},
    {"BFC1", "result.color.back.secondary"}, {"FOGC", "result.fogcoord"},
    {"PSIZ", "result.pointsize"},          {"TEX0", "result.texcoord[0]"},
    {"TEX1", "result.texcoord[1]"},        {"TEX2", "result.texcoord[2]"},
    {"TEX3", "result.texcoord[3]"},        {"TEX4", "result.texcoord[4]"},
    {"TEX5", "result.texcoord[5]"},        {"TEX6", "result.texcoord[6]"},
    {"TEX7", "result.texcoord[7]"},
};
constexpr int kOutputCount = sizeof(kOutputs) / sizeof(kOutputs[0]);

bool ParseNumber(Parser& ps, int max, int* out) {
  if (ps.tok.kind != kNumber || ps.tok.text.size() > 4) {
    ps.Fail(ps.tok.pos, "expected a register number");
    return false;
  }
  int v = std::atoi(ps.tok.text.c_str());
  if (v > max) {
    ps.Fail(ps.tok.pos, "register number " + ps.tok.text + " out of range");
    return false;
  }
  *out = v;
  ps.Next();
  return true;
}

bool TempNumber(const std::string& id, int* out) {
  if (id.size() < 2 || id.size() > 3 || id[0] != 'R') return false;
  for (size_t i = 1; i < id.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
  if (id.size() == 3 && id[1] == '0') return false;
  int v = std::atoi(id.c_str() + 1);
  if (v > 11) return false;
  *out = v;
  return true;
}

bool ParseAddressRef(Parser& ps) {
  if (!ps.Is("A0")) {
    ps.Fail(ps.tok.pos, "expected A0.x");
    return false;
  }
  ps.Next();
  if (!ps.Expect(".")) return false;
  if (!ps.Is("x")) {
    ps.Fail(ps.tok.pos, "expected A0.x");
    return false;
  }
  ps.Next();
  return true;
}

bool ParseSource(Parser& ps, Operand* o) {
  o->pos = ps.tok.pos;
  if (ps.Is("-")) {
    o->negate = true;
    ps.Next();
  }
  if (ps.tok.kind != kIdent) {
    ps.Fail(ps.tok.pos, "expected a source register");
    return false;
  }
  const std::string id = ps.tok.text;
  int at = ps.tok.pos;
  int num = 0;
  if (TempNumber(id, &num)) {
    o->file = kTemp;
    o->index = num;
    ps.Next();
  } else if (id == "v") {
    ps.Next();
    if (!ps.Expect("[")) return false;
    if (ps.tok.kind == kNumber) {
      if (!ParseNumber(ps, 15, &num)) return false;
    } else {
      num = -1;
      for (int i = 0; i < 16; ++i)
        if (kAttribNames[i] && ps.tok.kind == kIdent && ps.tok.text == kAttribNames[i]) num = i;
      if (num < 0) {
        ps.Fail(ps.tok.pos, "unknown vertex attribute '" + ps.tok.text + "'");
        return false;
      }
      ps.Next();
    }
    if (!ps.Expect("]")) return false;
    o->file = kAttrib;
    o->index = num;
  } else if (id == "c") {
    ps.Next();
    if (!ps.Expect("[")) return false;
    if (ps.tok.kind == kNumber) {
      if (!ParseNumber(ps, kParamCount - 1, &num)) return false;
      o->file = kParam;
      o->index = num;
    } else {
      if (!ParseAddressRef(ps)) return false;
      int off = 0;
      if (ps.Is("+") || ps.Is("-")) {
        bool neg = ps.Is("-");
        ps.Next();
        int at_off = ps.tok.pos;
        if (!ParseNumber(ps, 9999, &off)) return false;
        if ((!neg && off > 63) || (neg && off > 64)) {
          ps.Fail(at_off, "relative offset out of range");
          return false;
        }
        if (neg) off = -off;
      }
      o->file = kParamRel;
      o->index = off;
    }
    if (!ps.Expect("]")) return false;
  } else if (id == "o") {
    ps.Fail(at, "result registers cannot be read");
    return false;
  } else {
    ps.Fail(at, "unknown source register '" + id + "'");
    return false;
  }
  return ParseSuffix(ps, false, &o->swizzle);
}

bool ParseDest(Parser& ps, bool address, Operand* o) {
  o->pos = ps.tok.pos;
  if (address) {
    if (!ParseAddressRef(ps)) return false;
    o->file = kAddress;
    o->mask = "x";
    return true;
  }
  if (ps.tok.kind != kIdent) {
    ps.Fail(ps.tok.pos, "expected a destination register");
    return false;
  }
  const std::string id = ps.tok.text;
  int num = 0;
  if (TempNumber(id, &num)) {
    o->file = kTemp;
    o->index = num;
    ps.Next();
  } else if (id == "o") {
    ps.Next();
    if (!ps.Expect("[")) return false;
    num = -1;
    for (int i = 0; i < kOutputCount; ++i)
      if (ps.tok.kind == kIdent && ps.tok.text == kOutputs[i].nv) num = i;
    if (num < 0) {
      ps.Fail(ps.tok.pos, "unknown result register '" + ps.tok.text + "'");
      return false;
    }
    ps.Next();
    if (!ps.Expect("]")) return false;
    o->file = kOutput;
    o->index = num;
  } else {
    ps.Fail(o->pos, "'" + id + "' cannot be written");
    return false;
  }
  return ParseSuffix(ps, true, &o->mask);
}

// ---------------------------------------------------------------------------------------------
// 4. Instructions and the ARB text
// ---------------------------------------------------------------------------------------------

enum OpShape { kArl, kVector, kScalar, kBinary, kTriple };

struct OpInfo {
  const char* name;
  OpShape shape;
  bool v11;  // only in "!!VP1.1"
};

const OpInfo kOps[] = {
    {"ARL", kArl, false},    {"MOV", kVector, false}, {"LIT", kVector, false}, {"ABS", kVector, true},
    {"RCP", kScalar, false}, {"RSQ", kScalar, false}, {"EXP", kScalar, false}, {"LOG", kScalar, false},
    {"RCC", kScalar, true},  {"MUL", kBinary, false}, {"ADD", kBinary, false}, {"DP3", kBinary, false},
    {"DP4", kBinary, false}, {"DST", kBinary, false}, {"MIN", kBinary, false}, {"MAX", kBinary, false},
    {"SLT", kBinary, false}, {"SGE", kBinary, false}, {"DPH", kBinary, true},  {"SUB", kBinary, true},
    {"MAD", kTriple, false},
};

struct Instr {
  const OpInfo* op = nullptr;
  Operand dst;
  Operand src[3];
  int nsrc = 0;
};

struct Emitter {
  const Tracking& tracking;
  bool relative = false;

  std::string Source(const Operand& o) const {
    std::string r = o.negate ? "-" : "";
    switch (o.file) {
      case kTemp: r += "R" + std::to_string(o.index); break;
      case kAttrib:
        if (o.index == 0) r += "vertex.position";
        else if (o.index == 2) r += "vertex.normal";
        else if (o.index == 3) r += "vertex.color";
        else if (o.index >= 8) r += "vertex.texcoord[" + std::to_string(o.index - 8) + "]";
        else r += "vertex.attrib[" + std::to_string(o.index) + "]";
        break;
      case kParam:
        if (relative) {
          r += "c[" + std::to_string(o.index) + "]";
        } else if (!tracking.binding[o.index / 4].empty()) {
          r += tracking.binding[o.index / 4] + ".row[" + std::to_string(o.index % 4) + "]";
        } else {
          r += "program.env[" + std::to_string(o.index) + "]";
        }
        break;
      case kParamRel:
        r += "c[A0.x";
        if (o.index > 0) r += " + " + std::to_string(o.index);
        if (o.index < 0) r += " - " + std::to_string(-o.index);
        r += "]";
        break;
      default: break;
    }
    if (!o.swizzle.empty()) r += "." + o.swizzle;
    return r;
  }

  std::string Dest(const Operand& o) const {
    std::string r;
    if (o.file == kTemp) r = "R" + std::to_string(o.index);
    else if (o.file == kOutput) r = kOutputs[o.index].arb;
    else r = "A0";
    if (!o.mask.empty()) r += "." + o.mask;
    return r;
  }
};

std::string ParamArray(const Tracking& tracking) {
  std::string r = "PARAM c[" + std::to_string(kParamCount) + "] = { ";
  bool first = true;
  int s = 0;
  while (s < kSlotCount) {
    if (!first) r += ", ";
    first = false;
    if (!tracking.binding[s].empty()) {
      r += tracking.binding[s];
      ++s;
      continue;
    }
    int e = s;
    while (e + 1 < kSlotCount && tracking.binding[e + 1].empty()) ++e;
    r += "program.env[" + std::to_string(s * 4) + ".." + std::to_string(e * 4 + 3) + "]";
    s = e + 1;
  }
  return r + " };\n";
}

}  // namespace

namespace {

// One instruction from its name to its ';': the operation (1.1 ones only in a 1.1 program), the
// destination, the sources and the NV limits on what one instruction may read. False (the parser
// failed) on an error.
bool ParseInstruction(Parser& ps, bool v11, Instr* out) {
  Instr& in = *out;
  if (ps.tok.text.size() == 3) {
    for (const OpInfo& op : kOps) {
      if (std::memcmp(ps.tok.text.data(), op.name, 3) == 0) {
        if (v11 || !op.v11) in.op = &op;
        break;
      }
    }
  }
  if (!in.op) {
    ps.Fail(ps.tok.pos, "unknown instruction '" + ps.tok.text + "'");
    return false;
  }
  ps.Next();
  if (!ParseDest(ps, in.op->shape == kArl, &in.dst)) return false;
  in.nsrc = in.op->shape == kBinary ? 2 : in.op->shape == kTriple ? 3 : 1;
  for (int i = 0; i < in.nsrc && !ps.failed; ++i) {
    if (!ps.Expect(",")) break;
    ParseSource(ps, &in.src[i]);
  }
  if (ps.failed) return false;
  if (in.op->shape == kScalar || in.op->shape == kArl) {
    if (in.src[0].swizzle.size() != 1) {
      ps.Fail(in.src[0].pos, std::string(in.op->name) + " needs a scalar source (.x, .y, .z or .w)");
      return false;
    }
  }
  // One attribute and one parameter register per instruction, as the NV hardware reads them.
  int attrib = -1, param = -1000;
  bool param_rel = false;
  for (int i = 0; i < in.nsrc && !ps.failed; ++i) {
    const Operand& o = in.src[i];
    if (o.file == kAttrib) {
      if (attrib >= 0 && attrib != o.index) ps.Fail(o.pos, "more than one vertex attribute register read");
      attrib = o.index;
    } else if (o.file == kParam || o.file == kParamRel) {
      bool rel = o.file == kParamRel;
      if (param != -1000 && (param != o.index || param_rel != rel))
        ps.Fail(o.pos, "more than one program parameter register read");
      param = o.index;
      param_rel = rel;
    }
  }
  if (ps.failed) return false;
  return ps.Expect(";");
}

// What the program's registers need in the translation: the temporaries it names, those read
// before being written (cleared first), the address register and the clamped reciprocal.
struct RegisterUse {
  std::set<int> temps;
  bool needs_clear[12] = {false};
  bool address = false, rcc = false;
};

RegisterUse UseOf(const std::vector<Instr>& prog, Result* res) {
  RegisterUse u;
  int written[12] = {0};
  for (const Instr& in : prog) {
    for (int i = 0; i < in.nsrc; ++i) {
      const Operand& o = in.src[i];
      if (o.file == kTemp) {
        u.temps.insert(o.index);
        if (ComponentBits(o.swizzle) & ~written[o.index]) u.needs_clear[o.index] = true;
      } else if (o.file == kParam) {
        res->slots_read |= uint64_t(1) << (o.index / 4);
      } else if (o.file == kParamRel) {
        res->relative = true;
      }
    }
    if (in.dst.file == kTemp) {
      u.temps.insert(in.dst.index);
      written[in.dst.index] |= ComponentBits(in.dst.mask);
    }
    if (in.op->shape == kArl) u.address = true;
    if (std::strcmp(in.op->name, "RCC") == 0) u.rcc = true;
  }
  if (res->relative) res->slots_read = ~uint64_t(0);
  return u;
}

// The ARB text: declarations, the clears, then each instruction (RCC as its clamped sequence).
std::string EmitArb(const std::vector<Instr>& prog, const RegisterUse& u, bool invariant, bool relative,
                    const Tracking& tracking) {
  Emitter em{tracking, relative};
  std::string out;
  out.reserve(64 + prog.size() * 48);
  out += "!!ARBvp1.0\n";
  if (invariant) out += "OPTION ARB_position_invariant;\n";
  for (int t : u.temps) out += "TEMP R" + std::to_string(t) + ";\n";
  if (u.address) out += "ADDRESS A0;\n";
  bool any_clear = false;
  for (bool b : u.needs_clear) any_clear |= b;
  if (any_clear || u.rcc) out += "PARAM nvZero = { 0.0, 0.0, 0.0, 0.0 };\n";
  if (u.rcc) {
    out += "TEMP nvRcc;\n";
    out += "PARAM nvRccK = { 5.42101e-20, 1.884467e+19, -2.0, 1.0 };\n";
  }
  if (relative) out += ParamArray(tracking);
  for (int t = 0; t < 12; ++t)
    if (u.needs_clear[t]) out += "MOV R" + std::to_string(t) + ", nvZero;\n";
  for (const Instr& in : prog) {
    if (std::strcmp(in.op->name, "RCC") == 0) {
      // Reciprocal kept within [2^-64, 2^64] in magnitude, sign preserved.
      out += "RCP nvRcc.x, " + em.Source(in.src[0]) + ";\n";
      out += "ABS nvRcc.y, nvRcc.x;\n";
      out += "MAX nvRcc.y, nvRcc.y, nvRccK.x;\n";
      out += "MIN nvRcc.y, nvRcc.y, nvRccK.y;\n";
      out += "SLT nvRcc.z, nvRcc.x, nvZero.x;\n";
      out += "MAD nvRcc.z, nvRcc.z, nvRccK.z, nvRccK.w;\n";
      out += "MUL " + em.Dest(in.dst) + ", nvRcc.y, nvRcc.z;\n";
      continue;
    }
    out += std::string(in.op->name) + " " + em.Dest(in.dst);
    for (int i = 0; i < in.nsrc; ++i) out += ", " + em.Source(in.src[i]);
    out += ";\n";
  }
  out += "END\n";
  return out;
}

}  // namespace

Result Translate(const char* text, size_t len, const Tracking& tracking) {
  Result res;
  Parser ps;
  ps.s = text;
  ps.n = static_cast<int>(len);
  if (!IsNvVertexText(text, len)) {
    ps.Fail(0, "not an NV vertex program (\"!!VP1.0\" or \"!!VP1.1\" expected)");
    res.error_pos = ps.err_pos;
    res.error = ps.err;
    return res;
  }
  const bool v11 = text[6] == '1';
  ps.p = 7;
  if (ps.p < ps.n && (std::isalnum(static_cast<unsigned char>(text[7])) || text[7] == '_')) {
    ps.Fail(7, "bad program header");
  }
  ps.Next();

  bool invariant = false;
  if (v11) {
    while (!ps.failed && ps.Is("OPTION")) {
      ps.Next();
      if (!ps.Is("NV_position_invariant")) {
        ps.Fail(ps.tok.pos, "unknown option '" + ps.tok.text + "'");
        break;
      }
      invariant = true;
      ps.Next();
      ps.Expect(";");
    }
  }

  std::vector<Instr> prog;
  prog.reserve(32);
  bool ended = false;
  while (!ps.failed) {
    if (ps.tok.kind == kEnd) {
      ps.Fail(ps.tok.pos, "missing END");
      break;
    }
    if (ps.Is("END")) {
      ended = true;
      break;
    }
    if (ps.tok.kind != kIdent) {
      ps.Fail(ps.tok.pos, "expected an instruction");
      break;
    }
    const int at = ps.tok.pos;
    Instr in;
    if (!ParseInstruction(ps, v11, &in)) break;
    if (prog.size() >= 128) {
      ps.Fail(at, "more than 128 instructions");
      break;
    }
    prog.push_back(in);
  }

  if (!ps.failed && ended) {
    bool hpos = false;
    for (const Instr& in : prog)
      if (in.dst.file == kOutput && in.dst.index == 0) {
        hpos = true;
        if (invariant) ps.Fail(in.dst.pos, "o[HPOS] written by a position-invariant program");
      }
    if (!hpos && !invariant) ps.Fail(ps.tok.pos, "o[HPOS] is never written");
  }
  if (ps.failed) {
    res.error_pos = ps.err_pos;
    res.error = ps.err;
    return res;
  }

  const RegisterUse use = UseOf(prog, &res);
  res.arb = EmitArb(prog, use, invariant, res.relative, tracking);
  res.ok = true;
  return res;
}

}  // namespace nvvp

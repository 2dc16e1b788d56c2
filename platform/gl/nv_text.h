// The scanner and operand suffixes shared by the NV program-text translators (vertex and
// fragment): tokens, error position and "line L: what" text, write masks and swizzles.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

namespace nvtext {

enum TokKind { kEnd, kIdent, kNumber, kPunct };

struct Tok {
  TokKind kind = kEnd;
  std::string text;
  int pos = 0;
};

struct Parser {
  // Numbers may carry a fraction and an exponent ("1.5e-3"); digits followed by letters form
  // one word ("2D").
  bool floats = false;
  const char* s = nullptr;
  int n = 0;
  int p = 0;
  Tok tok;
  bool failed = false;
  int err_pos = -1;
  std::string err;

  void Fail(int at, const std::string& what) {
    if (failed) return;
    failed = true;
    err_pos = at;
    int line = 1;
    for (int i = 0; i < at && i < n; ++i)
      if (s[i] == '\n') ++line;
    err = "line " + std::to_string(line) + ": " + what;
  }

  void Next() {
    for (;;) {
      while (p < n && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      if (p < n && s[p] == '#') {
        while (p < n && s[p] != '\n') ++p;
        continue;
      }
      break;
    }
    tok = Tok();
    tok.pos = p;
    if (p >= n || s[p] == '\0') {
      tok.kind = kEnd;
      return;
    }
    char c = s[p];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      int b = p;
      while (p < n && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) ++p;
      tok.kind = kIdent;
      tok.text.assign(s + b, p - b);
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (floats && c == '.' && p + 1 < n && std::isdigit(static_cast<unsigned char>(s[p + 1])))) {
      int b = p;
      while (p < n && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
      tok.kind = kNumber;
      if (floats) {
        if (p < n && s[p] == '.') {
          ++p;
          while (p < n && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
        }
        if (p + 1 < n && (s[p] == 'e' || s[p] == 'E') &&
            (std::isdigit(static_cast<unsigned char>(s[p + 1])) ||
             ((s[p + 1] == '+' || s[p + 1] == '-') && p + 2 < n && std::isdigit(static_cast<unsigned char>(s[p + 2]))))) {
          p += 2;
          while (p < n && std::isdigit(static_cast<unsigned char>(s[p]))) ++p;
        } else if (p < n && (std::isalpha(static_cast<unsigned char>(s[p])) || s[p] == '_')) {
          while (p < n && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) ++p;
          tok.kind = kIdent;
        }
      }
      tok.text.assign(s + b, p - b);
    } else {
      tok.kind = kPunct;
      tok.text.assign(1, c);
      ++p;
    }
  }

  bool Is(const char* t) const {
    return tok.kind != kEnd && tok.text[0] == t[0] && std::strcmp(tok.text.c_str(), t) == 0;
  }

  bool Expect(const char* t) {
    if (!Is(t)) {
      Fail(tok.pos, std::string("expected '") + t + "'" + (tok.kind == kEnd ? " before the end" : ", found '" + tok.text + "'"));
      return false;
    }
    Next();
    return true;
  }
};

// After a '.', the letters of a mask (in xyzw order, each once) or a swizzle (1 or 4 letters).
inline bool ParseSuffix(Parser& ps, bool is_mask, std::string* out) {
  if (!ps.Is(".")) return true;
  ps.Next();
  if (ps.tok.kind != kIdent) {
    ps.Fail(ps.tok.pos, "expected components after '.'");
    return false;
  }
  const std::string& t = ps.tok.text;
  for (char c : t) {
    if (c != 'x' && c != 'y' && c != 'z' && c != 'w') {
      ps.Fail(ps.tok.pos, "bad component '" + t + "'");
      return false;
    }
  }
  if (is_mask) {
    int last = -1;
    for (char c : t) {
      int k = c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3;
      if (k <= last) {
        ps.Fail(ps.tok.pos, "bad write mask '" + t + "'");
        return false;
      }
      last = k;
    }
  } else if (t.size() != 1 && t.size() != 4) {
    ps.Fail(ps.tok.pos, "bad swizzle '" + t + "'");
    return false;
  }
  *out = t;
  ps.Next();
  return true;
}


inline int ComponentBits(const std::string& letters) {
  if (letters.empty()) return 15;
  int bits = 0;
  for (char c : letters) bits |= 1 << (c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3);
  return bits;
}


}  // namespace nvtext

// Big-endian values and lines of text for the picture files.
#include <cstdlib>

#include "tools/picture/image.h"

// Moves big-endian integers and lines of text through a stdio stream byte by byte, so the host's
// byte order doesn't matter. Readers and writers mirror each other, high byte first. Past the end
// of the file the integer readers take 0xFF for each missing byte, while readStr returns null.
int readInt(FILE* file) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | (static_cast<unsigned>(std::fgetc(file)) & 0xFF);
  return static_cast<int>(v);
}

int readShort(FILE* file) {
  unsigned hi = static_cast<unsigned>(std::fgetc(file)) & 0xFF;
  unsigned lo = static_cast<unsigned>(std::fgetc(file)) & 0xFF;
  return static_cast<int>(hi << 8 | lo);
}

void writeInt(FILE* file, int v) {
  const unsigned u = static_cast<unsigned>(v);
  for (int shift = 24; shift >= 0; shift -= 8) std::fputc(static_cast<int>(u >> shift & 0xFF), file);
}

void writeShort(FILE* file, int v) {
  std::fputc(v >> 8 & 0xFF, file);
  std::fputc(v & 0xFF, file);
}

// The caller frees the result. The newline or NUL that ends the text is consumed but not stored.
char* readStr(FILE* file) {
  constexpr size_t kStep = 64;
  size_t cap = kStep, len = 0;
  char* buf = static_cast<char*>(std::malloc(cap));
  if (!buf) return nullptr;
  int c = std::fgetc(file);
  if (c == EOF) {
    std::free(buf);
    return nullptr;
  }
  while (c != EOF && c != '\n' && c != '\0') {
    // One byte stays free for the terminator: with cap 64, the block grows once len reaches 63.
    if (len + 1 >= cap) {
      char* grown = static_cast<char*>(std::realloc(buf, cap + kStep));
      if (!grown) {
        std::free(buf);
        return nullptr;
      }
      buf = grown;
      cap += kStep;
    }
    buf[len++] = static_cast<char>(c);
    c = std::fgetc(file);
  }
  buf[len] = '\0';
  return buf;
}

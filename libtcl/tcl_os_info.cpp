// OS facts of the test menus' data records.
//  1. the board's text pipelines, done here on board files and tool output
//  2. TCL_OS_INFO
//
// Files are board files (below the board root, never the host's /proc) and the one tool, `lspci`,
// runs from an argument vector through the board-tool seam: no shell parses anything. Each fact
// takes the text its pipeline would print, cut to the size the board read; an empty text leaves the
// fact as it was, and only a file that cannot be opened ends the reading.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtcl/tcl_data.h"
#include "platform/board/board_os.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. the board's text pipelines

// Up to `max` bytes of a board file; false when it cannot be opened.
bool ReadBoardFile(const char* path, size_t max, std::string* out) {
  FILE* fp = bosFopen(path, "r");
  if (fp == nullptr) return false;
  std::vector<char> buf(max);
  const size_t n = std::fread(buf.data(), 1, max, fp);
  std::fclose(fp);
  out->assign(buf.data(), n);
  return true;
}

// The whole board file as lines (without newlines); empty when it cannot be opened, as `cat`
// of a missing file prints nothing into the pipe.
std::vector<std::string> BoardFileLines(const char* path) {
  std::vector<std::string> lines;
  FILE* fp = bosFopen(path, "r");
  if (fp == nullptr) return lines;
  std::string line;
  int c;
  while ((c = std::fgetc(fp)) != EOF) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(fp);
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// awk's n-th whitespace-separated field (1-based); empty when the line has fewer.
std::string Field(const std::string& line, int n) {
  size_t pos = 0;
  for (int i = 1;; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return "";
    const size_t end = line.find_first_of(" \t", pos);
    if (i == n) return line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) return "";
    pos = end;
  }
}

// `cut -f3 -d "%"` of one line: a line without the delimiter passes whole.
std::string CutThird(const std::string& line) {
  const size_t a = line.find('%');
  if (a == std::string::npos) return line;
  const size_t b = line.find('%', a + 1);
  if (b == std::string::npos) return "";
  const size_t c = line.find('%', b + 1);
  return line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
}

// cat /proc/meminfo |grep MemTotal| awk '{print $2;}'
std::string MemTotalText() {
  std::string out;
  for (const std::string& line : BoardFileLines("/proc/meminfo")) {
    if (line.find("MemTotal") != std::string::npos) out += Field(line, 2) + "\n";
  }
  return out;
}

// cat /proc/pci | grep -nA 1 "Bus  1, device   0, function  0:" | awk 'NR==2{print $6}'
std::string VideoModelText() {
  static const char kNeedle[] = "Bus  1, device   0, function  0:";
  const std::vector<std::string> lines = BoardFileLines("/proc/pci");
  // grep's output lines: a match as "N:text", the line after a match as "N-text", and "--"
  // between groups that are not adjacent. Only the second one is wanted.
  std::vector<std::string> printed;
  size_t last = 0;
  for (size_t i = 0; i < lines.size() && printed.size() < 2; ++i) {
    const bool match = lines[i].find(kNeedle) != std::string::npos;
    const bool context = i > 0 && lines[i - 1].find(kNeedle) != std::string::npos;
    if (!match && !context) continue;
    if (!printed.empty() && i != last + 1) printed.push_back("--");
    printed.push_back(std::to_string(i + 1) + (match ? ":" : "-") + lines[i]);
    last = i;
  }
  if (printed.size() < 2) return "";
  return Field(printed[1], 6) + "\n";
}

// lspci | grep "<needle>" | cut -f3 -d "%"
std::string SoundModelText(const std::string& listing, const char* needle) {
  std::string out;
  for (const std::string& line : SplitLines(listing)) {
    if (line.find(needle) != std::string::npos) out += CutThird(line) + "\n";
  }
  return out;
}

// Text read into a fixed field: cut to `size` bytes, the last byte read (the newline) becoming the
// terminating zero. An empty text leaves the field alone.
void KeepText(char* field, size_t size, const std::string& text) {
  const size_t n = text.size() < size ? text.size() : size;
  if (n == 0) return;
  std::memcpy(field, text.data(), n);
  field[n - 1] = '\0';
}

void KeepNumber(uint32_t* field, const std::string& text, size_t size, uint32_t divisor) {
  const std::string cut = text.substr(0, size);
  if (cut.empty()) return;
  *field = static_cast<uint32_t>(std::strtoul(cut.c_str(), nullptr, 10) / divisor);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. TCL_OS_INFO

TCL_OS_INFO::TCL_OS_INFO() : m_OsSetting{} {
  m_this = this;
  Load();
}

TCL_OS_INFO::~TCL_OS_INFO() { m_this = nullptr; }

int TCL_OS_INFO::Load() {
  AM_SYSDATA_OS& os = m_OsSetting;
  std::string text;

  if (!ReadBoardFile("/proc/sys/kernel/osrelease", sizeof os.m_strKernel, &text)) return 0;
  KeepText(os.m_strKernel, sizeof os.m_strKernel, text);

  KeepNumber(&os.m_MemorySize, MemTotalText(), 32, 1024);
  KeepText(os.m_strVideoModel, sizeof os.m_strVideoModel, VideoModelText());

  char listing[4096];
  const char* const lspci[] = {"lspci", nullptr};
  if (bosRunCommand(lspci, listing, sizeof listing) < 0) listing[0] = '\0';
  std::string sound = SoundModelText(listing, "Multimedia audio controller: %Creative");
  if (sound.substr(0, sizeof os.m_strSoundModel).size() <= 9) {
    sound = SoundModelText(listing, "Multimedia audio controller:");
  }
  KeepText(os.m_strSoundModel, sizeof os.m_strSoundModel, sound);

  if (!ReadBoardFile("/proc/ide/hdb/capacity", 32, &text)) return 0;
  KeepNumber(&os.m_StorageSize, text, 32, 2048);

  if (!ReadBoardFile("/proc/ide/hdb/model", sizeof os.m_strStorageModel, &text)) return 0;
  KeepText(os.m_strStorageModel, sizeof os.m_strStorageModel, text);
  return 1;
}

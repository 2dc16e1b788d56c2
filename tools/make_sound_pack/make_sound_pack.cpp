// make_sound_pack MANIFEST OUT.csb: the manifest's cues to a cue-sheet pack.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/kit/csb_format.h"
#include "testsupport/sound_manifest.h"
#include "testsupport/temp_dir.h"

// Packs a text manifest into one binary file. The manifest is read whole and parsed together with
// the directory it lies in, the resulting pack is turned into bytes, and those bytes are checked
// before the output is opened, so a refused pack leaves an earlier output file as it was. Exit
// code 2 means wrong arguments, 1 a step that failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sound_pack MANIFEST OUT.csb\n");
    return 2;
  }
  const std::string manifest = argv[1];
  std::ifstream in(manifest);
  if (!in) {
    std::fprintf(stderr, "make_sound_pack: cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const size_t slash = manifest.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : manifest.substr(0, slash);
  testsupport::SoundPack pack;
  std::string why;
  if (!testsupport::ParseSoundManifest(text.str(), dir, &pack, &why)) {
    std::fprintf(stderr, "make_sound_pack: %s:%s\n", manifest.c_str(), why.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = testsupport::WriteSoundPack(pack);
  // The same check the kit makes on load, so a bad curve is found here and not on the cabinet.
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
  // The words give the checker a four-byte aligned address. Ten bytes take three words, and the
  // true length goes along, so the two spare bytes are not counted.
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  why = csb::CheckPack(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size());
  if (!why.empty()) {
    std::fprintf(stderr, "make_sound_pack: %s: %s\n", manifest.c_str(), why.c_str());
    return 1;
  }
  if (!testsupport::WriteFileBytes(argv[2], bytes)) {
    std::fprintf(stderr, "make_sound_pack: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu cues, %zu bytes\n", argv[2], pack.cues.size(), bytes.size());
  return 0;
}

/*
 * Serialises a scene description into one flat buffer whose records refer to each other by offset
 * from its start, and can then spoil one place in it to get a faulty file. Writer appends the
 * header, timing block, track table and name, then walks the tracks, patching each offset field
 * once its target's position is known; a field left at 0 has no target. On the way it notes
 * positions in a Layout, which BrokenSceneBytes uses to overwrite or cut the finished bytes. An
 * object track must come before the character tracks that link to its nodes, because links are
 * resolved while writing.
 */
#include "testsupport/scene_writer.h"

#include <cstring>
#include <map>

#include "testsupport/byte_builder.h"

namespace testsupport {

namespace {

// Where the faults go.
struct Layout {
  // The four header fields have fixed places in the 20-byte header. The members that start at 0
  // are filled in by Writer, and 0 can stand for "not written" because the header occupies that
  // offset.
  size_t timing_field = 4;
  size_t count_field = 8;
  size_t table_field = 12;
  size_t name_field = 16;
  size_t rate = 0;
  size_t first_curve = 0;       // the count word of the first curve with keys
  size_t first_children = 0;    // the children field of the first object root with children
  size_t first_child_count = 0;
  size_t first_root = 0;
  size_t first_command = 0;     // the first command entry
  size_t first_list_end = 0;    // the end entry of the first list
  size_t first_chara_node = 0;
  size_t name = 0;
};

// Good for one Write only: the header patches use the absolute offsets 4, 12 and 16, so the buffer
// must start empty, and ids_ keeps its entries. The Layout is borrowed and must outlive the
// writer.
class Writer {
 public:
  explicit Writer(Layout* l) : l_(l) {}

  std::vector<uint8_t> Write(const SceneDesc& s) {
    b_.U32(0).U32(0).I32(int32_t(s.tracks.size())).U32(0).U32(0);
    l_->timing_field = 4;
    // The header is 20 bytes, so the timing block starts at 20, its rate lies at 28 and the track
    // table starts at 32.
    const size_t timing = b_.size();
    b_.U32(0).I32(s.frames).F32(s.rate);
    l_->rate = timing + 8;
    b_.PatchU32(4, uint32_t(timing));
    const size_t table = b_.size();
    b_.PatchU32(12, uint32_t(table));
    // The table is reserved whole, 12 bytes a track (type, data offset, command offset), so that
    // Track can patch entry i at table + 12 * i while the data grows behind it.
    for (size_t i = 0; i < s.tracks.size(); ++i) b_.U32(s.tracks[i].type).U32(0).U32(0);
    if (!s.name.empty()) {
      l_->name = b_.size();
      b_.PatchU32(16, uint32_t(b_.size()));
      // The zero byte ends the string, and the padding keeps the records that follow on 4-byte
      // boundaries.
      b_.Str(s.name).U8(0).Align(4);
    }
    for (size_t i = 0; i < s.tracks.size(); ++i) Track(s.tracks[i], table + 12 * i);
    return b_.bytes();
  }

 private:
  uint32_t Here() const { return uint32_t(b_.size()); }

  // `n` curves in a row at the current end, their keys after them.
  size_t Curves(const std::vector<SceneCurve>& curves, size_t n) {
    const size_t at = b_.size();
    for (size_t i = 0; i < n; ++i) b_.U32(i < curves.size() ? uint32_t(curves[i].size()) : 0u).U32(0);
    for (size_t i = 0; i < n && i < curves.size(); ++i) {
      if (curves[i].empty()) continue;
      if (!l_->first_curve) l_->first_curve = at + 8 * i;
      b_.PatchU32(at + 8 * i + 4, Here());
      for (const SceneKey& k : curves[i]) b_.F32(k.t).F32(k.v).F32(k.in).F32(k.out);
    }
    return at;
  }

  // Fills a reserved record in place and appends what it refers to at the end of the buffer.
  // Fields not patched here, such as the name offset of an unnamed node, keep the zeros of the
  // reservation.
  void Node(const SceneNodeDesc& n, size_t at, bool root) {
    // at: the node's 68 bytes, already reserved.
    if (!n.name.empty()) {
      b_.PatchU32(at + 12, Here());
      b_.Str(n.name).U8(0).Align(4);
    }
    b_.PatchU32(at + 0, 0);
    b_.PatchU32(at + 4, n.id);
    b_.PatchU32(at + 8, 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i) {
      b_.PatchF32(at + 16 + 4 * i, n.pos[i]);
      b_.PatchF32(at + 28 + 4 * i, n.rot[i]);
    }
    b_.PatchU32(at + 52, n.slot);
    if (!n.curves.empty()) b_.PatchU32(at + 56, uint32_t(Curves(n.curves, 10)));
    b_.PatchU32(at + 60, uint32_t(n.children.size()));
    // Character nodes find their link target here. The map spans all tracks, so a repeated id
    // points to the node written last.
    ids_[n.id] = at;
    if (!n.children.empty()) {
      const size_t kids = b_.size();
      if (root && !l_->first_children) {
        l_->first_children = at + 64;
        l_->first_child_count = at + 60;
        l_->first_root = at;
      }
      b_.PatchU32(at + 64, uint32_t(kids));
      // All siblings are reserved before the first is filled, since each call appends names,
      // curves and grandchildren. Three children take 204 unbroken bytes, and child 2 sits at kids
      // + 136.
      b_.Zeros(68 * n.children.size());
      for (size_t i = 0; i < n.children.size(); ++i) Node(n.children[i], kids + 68 * i, false);
    }
  }

  // Writes the entries, the -1 that ends the list, then the names. Returns the offset of the list,
  // which is just the end entry when there are no commands.
  size_t Commands(const SceneTrack& t) {
    const size_t at = b_.size();
    std::vector<std::pair<size_t, std::string>> names;
    for (const SceneCommand& c : t.commands) {
      if (!l_->first_command) l_->first_command = b_.size();
      // The third word is the entry's length in 4-byte words, its own head included: two arguments
      // give 5, or 20 bytes.
      b_.I32(c.frame).I32(c.code).I32(int32_t(3 + c.args.size()));
      const size_t args = b_.size();
      for (int32_t a : c.args) b_.I32(a);
      // The name's offset replaces the first argument, so a name on a command without arguments is
      // not written. Patching waits until the list has ended, as a string in between would split
      // the entries.
      if (!c.name.empty() && !c.args.empty()) names.emplace_back(args, c.name);
    }
    if (!l_->first_list_end) l_->first_list_end = b_.size();
    b_.I32(-1);
    for (const auto& [field, name] : names) {
      b_.PatchU32(field, Here());
      b_.Str(name).U8(0).Align(4);
    }
    return at;
  }

  void Track(const SceneTrack& t, size_t rec) {
    if (!t.no_commands) b_.PatchU32(rec + 8, uint32_t(Commands(t)));
    if (t.no_data) return;
    // Taken after the command list is written, so it equals the Here() that the cases below store
    // as the data offset.
    const size_t data = b_.size();
    switch (t.type) {
      case kSceneCamera:
        b_.PatchU32(rec + 4, Here());
        b_.F32(t.aperture).Zeros(64);
        {
          // The curve records sit inside the camera record.
          const size_t curves = Curves(t.curves, 8);
          for (int i = 0; i < 8; ++i) {
            std::memcpy(&b_.bytes()[data + 4 + 8 * i], &b_.bytes()[curves + 8 * i], 8);
          }
          // Moves the noted position to the copy, which is the one the camera record holds; a
          // fault put into the appended records would not touch it.
          if (l_->first_curve >= curves && l_->first_curve < curves + 64) l_->first_curve = data + 4 + (l_->first_curve - curves);
        }
        break;
      case kSceneObject:
        b_.PatchU32(rec + 4, Here());
        b_.Zeros(68);
        Node(t.root, data, true);
        break;
      case kSceneChara: {
        b_.PatchU32(rec + 4, Here());
        b_.U32(0).I32(t.kind).U32(0).U32(0);
        // Position of the link to patch next: first the head's word at 12, then each node's word
        // at 56. The last node's link stays 0 and ends the chain.
        size_t prev_next = data + 12;
        for (const SceneCharaNodeDesc& n : t.chara_nodes) {
          const size_t at = b_.size();
          if (!l_->first_chara_node) l_->first_chara_node = at;
          b_.PatchU32(prev_next, uint32_t(at));
          b_.U32(0);
          for (float v : n.pos) b_.F32(v);
          for (float v : n.rot) b_.F32(v);
          b_.Zeros(12).U32(0);
          // A negative link_id, or an id that no object track has written so far, gives link
          // offset 0.
          const auto it = n.link_id >= 0 ? ids_.find(uint32_t(n.link_id)) : ids_.end();
          b_.U32(it != ids_.end() ? uint32_t(it->second) : 0u);
          b_.U32(0).U32(0).U32(0);
          if (!n.curves.empty()) b_.PatchU32(at + 48, uint32_t(Curves(n.curves, 10)));
          prev_next = at + 56;
        }
        break;
      }
      case kSceneSpeed:
        b_.PatchU32(rec + 4, uint32_t(Curves(t.curves, 2)));
        break;
      case kSceneFilter: {
        b_.PatchU32(rec + 4, Here());
        const size_t list = b_.size();
        // Each entry is 8 bytes, a number and the offset of its two curves. The offsets are
        // patched after the -1 end entry, which keeps the list in one piece.
        for (size_t i = 0; i < t.filters.size(); ++i) b_.I32(t.filters[i].first).U32(0);
        b_.I32(-1);
        for (size_t i = 0; i < t.filters.size(); ++i) {
          std::vector<SceneCurve> two(t.filters[i].second.begin(), t.filters[i].second.end());
          b_.PatchU32(list + 8 * i + 4, uint32_t(Curves(two, 2)));
        }
        break;
      }
      default:
        // Track types without a layout of their own get a single zero word, so their data offset
        // is still not 0.
        b_.PatchU32(rec + 4, Here());
        b_.U32(0);
        break;
    }
  }

  ByteBuilder b_;
  Layout* l_;
  std::map<uint32_t, size_t> ids_;
};

// Indexing the field's last byte with at() makes a field that does not fit throw instead of
// writing past the end.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b.at(at + 3) - 3, &v, 4); }

}  // namespace

// The two floats travel as their bit patterns in integer arguments: 1.0f is stored as 0x3F800000,
// not as 1.
SceneCommand SceneMotion(int32_t frame, uint32_t motion, int32_t first, int32_t count, float loops, float scale) {
  int32_t l, s;
  std::memcpy(&l, &loops, 4);
  std::memcpy(&s, &scale, 4);
  return SceneCommand{frame, 1, {int32_t(motion), first, count, l, s}, ""};
}

SceneNodeDesc SceneNode(uint32_t id, const std::string& name, std::array<float, 3> pos) {
  SceneNodeDesc n;
  n.id = id;
  n.name = name;
  n.pos = pos;
  return n;
}

std::vector<SceneCurve> SceneNodeCurves() { return std::vector<SceneCurve>(10); }

SceneTrack SceneCameraTrack(float aperture, const std::vector<std::array<float, 4>>& eye,
                            const std::vector<std::array<float, 4>>& look, float focal) {
  SceneTrack t;
  t.type = kSceneCamera;
  t.aperture = aperture;
  t.curves.resize(8);
  for (const auto& k : eye)
    for (int i = 0; i < 3; ++i) t.curves[i].push_back({k[0], k[1 + i]});
  for (const auto& k : look)
    for (int i = 0; i < 3; ++i) t.curves[3 + i].push_back({k[0], k[1 + i]});
  t.curves[6].push_back({0.0f, 0.0f});
  t.curves[7].push_back({0.0f, focal});
  return t;
}

SceneTrack SceneObjectTrack(const SceneNodeDesc& root) {
  SceneTrack t;
  t.type = kSceneObject;
  t.root = root;
  return t;
}

SceneTrack SceneCharaTrack(int32_t kind, const std::vector<SceneCharaNodeDesc>& nodes) {
  SceneTrack t;
  t.type = kSceneChara;
  t.kind = kind;
  t.chara_nodes = nodes;
  return t;
}

SceneTrack SceneSpeedTrack(const SceneCurve& speed, const SceneCurve& ratio) {
  SceneTrack t;
  t.type = kSceneSpeed;
  t.curves = {speed, ratio};
  return t;
}

SceneTrack SceneCommandTrack(uint32_t type, const std::vector<SceneCommand>& commands) {
  SceneTrack t;
  t.type = type;
  t.commands = commands;
  t.no_commands = false;
  return t;
}

std::vector<uint8_t> SceneBytes(const SceneDesc& scene) {
  Layout l;
  return Writer(&l).Write(scene);
}

// Writes the intact scene, then applies one fault. Where a fault's record was not noted, the guard
// leaves the bytes as they were.
std::vector<uint8_t> BrokenSceneBytes(const SceneDesc& scene, SceneBreak fault) {
  Layout l;
  std::vector<uint8_t> b = Writer(&l).Write(scene);
  const uint32_t size = uint32_t(b.size());
  switch (fault) {
    case SceneBreak::kTruncated:
      b.resize(b.size() / 2);
      break;
    case SceneBreak::kHeaderOnly:
      // Ends right after the track count, before the table offset at 12.
      b.resize(12);
      break;
    case SceneBreak::kTrackTableOutside:
      Put(b, l.table_field, size + 64);
      break;
    case SceneBreak::kTrackCountHuge:
      Put(b, l.count_field, 100000);
      break;
    case SceneBreak::kKeysOutside:
      if (l.first_curve) Put(b, l.first_curve, 60000);
      break;
    case SceneBreak::kNodeCycle:
      if (l.first_children) Put(b, l.first_children, uint32_t(l.first_root));
      break;
    case SceneBreak::kChildCountHuge:
      if (l.first_child_count) Put(b, l.first_child_count, 0x7FFFFFF0u);
      break;
    case SceneBreak::kNameUnended:
      if (l.name) {
        // Overwrites all track data too, as it follows the name; the header and track table stay
        // intact.
        for (size_t i = l.name; i < b.size(); ++i) b[i] = 'A';
      }
      break;
    case SceneBreak::kCommandSizeZero:
      // The length word is at +8. With 0 there, a reader stepping by it would stay on the same
      // entry.
      if (l.first_command) Put(b, l.first_command + 8, 0);
      break;
    case SceneBreak::kCommandUnended:
      // The end entry and everything after it become one huge frame number the list runs into.
      if (l.first_list_end) {
        // Drops later tracks as well. The three words of 16 read as an entry's frame, code and
        // length, and 16 words reach past the 12 bytes left.
        b.resize(l.first_list_end);
        for (int i = 0; i < 3; ++i) b.insert(b.end(), {0x10, 0, 0, 0});
      }
      break;
    case SceneBreak::kMisaligned:
      // The timing block is at 20, so 21 is one byte into it.
      Put(b, l.timing_field, 21);
      break;
    case SceneBreak::kZeroRate: {
      const float zero = 0.0f;
      std::memcpy(&b.at(l.rate), &zero, 4);
      break;
    }
    case SceneBreak::kCharaLoop:
      if (l.first_chara_node) Put(b, l.first_chara_node + 56, uint32_t(l.first_chara_node));
      break;
  }
  return b;
}

}  // namespace testsupport

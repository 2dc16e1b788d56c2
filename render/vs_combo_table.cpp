// The table of the precompiled fixed-function programs and the names of the key units. Pure data
// and text: the program generator compiles this file too.
#include <cstdio>

#include "render/vs_combo.h"

// Entries 57, 59, 61 and 90 repeat the keys of 50, 49, 48 and 51: their files are loaded later
// and so are the ones the map keeps.
const VsCombine pre_registration_tbl[kVsFixedProgramCount] = {
  0x08000000u, 0x08000200u, 0x08008200u, 0x08208200u, 0x08005800u, 0x08160200u, 0x0D808200u, 0x08010200u, 0x08158200u, 0x0D610200u, 0x08000020u, 0x08000220u,
  0x08008220u, 0x08208220u, 0x08005620u, 0x08158220u, 0x08210220u, 0x08000040u, 0x08000240u, 0x08010240u, 0x08005840u, 0x08000060u, 0x08000260u, 0x08005660u,
  0x08000008u, 0x08000208u, 0x08010208u, 0x08158208u, 0x0D610208u, 0x08000228u, 0x08005628u, 0x08000248u, 0x08000268u, 0x08000202u, 0x08000222u, 0x08000262u,
  0x08000203u, 0x08000223u, 0x08000011u, 0x08000001u, 0x08000A11u, 0x08000201u, 0x08030A11u, 0x08000A31u, 0x08000221u, 0x08000A51u, 0x08000241u, 0x08000A71u,
  0x00000000u, 0x00000200u, 0x00010200u, 0x00000208u, 0x00005800u, 0x00160200u, 0x00008200u, 0x00410200u, 0x00610200u, 0x00010200u, 0x05610200u, 0x00000200u,
  0x00158200u, 0x00000000u, 0x00005820u, 0x00160220u, 0x05808220u, 0x00208220u, 0x03208220u, 0x00008220u, 0x00210220u, 0x00610220u, 0x00010220u, 0x000C8220u,
  0x00000220u, 0x00158220u, 0x00003220u, 0x00000020u, 0x00005620u, 0x00610240u, 0x00010240u, 0x00000240u, 0x00000040u, 0x00005860u, 0x00008260u, 0x00000260u,
  0x00000060u, 0x00008208u, 0x00410208u, 0x00610208u, 0x00010208u, 0x05610208u, 0x00000208u, 0x00158208u, 0x00000008u, 0x00008228u, 0x00010228u, 0x00000228u,
  0x00000028u, 0x00005628u, 0x00610248u, 0x00010248u, 0x00000248u, 0x00000048u, 0x00000268u, 0x00000202u, 0x00000222u, 0x00000242u, 0x00000262u, 0x00000203u,
  0x00000223u, 0x00000243u, 0x00000263u, 0x00000204u, 0x00000224u, 0x00000264u, 0x00005801u, 0x00160A01u, 0x00028A01u, 0x00E30A01u, 0x00030A01u, 0x05630A01u,
  0x00000A01u, 0x00158A01u, 0x00000001u, 0x00028A21u, 0x00030A21u, 0x00000A21u, 0x00000021u, 0x00005621u, 0x00030A41u, 0x00000A41u, 0x00000041u, 0x00028A61u,
  0x00000A61u, 0x00000061u, 0x00030A11u, 0x00000A11u, 0x00158A11u, 0x00000011u, 0x00000A31u, 0x00000031u, 0x00000A51u, 0x00000051u, 0x00000A71u, 0x0B208220u,
  0x08000A41u, 0x08000A21u, 0x08005820u, 0x08160220u, 0x08158260u, 0x08005860u, 0x0D808220u, 0x08000224u, 0x08008228u, 0x08000204u, 0x08000A01u, 0x08010220u,
  0x00158260u, 0x00005660u, 0x08000242u, 0x08000243u, 0x08000048u, 0x08610200u, 0x08010248u, 0x10000200u, 0x10000220u, 0x10000208u, 0x10000000u, 0x13208220u,
  0x10000240u, 0x10000A41u, 0x10000A21u, 0x10000A11u, 0x10000A31u, 0x10000008u, 0x10208220u, 0x10005820u, 0x10000222u, 0x10000260u, 0x10000223u, 0x10000262u,
  0x10160220u, 0x10158260u, 0x10005860u, 0x10008220u, 0x10005620u, 0x15808220u, 0x10000060u, 0x10000020u, 0x10158220u, 0x10005660u, 0x10208200u, 0x10005800u,
  0x10008200u, 0x10000224u, 0x10010240u, 0x10010200u, 0x10000040u, 0x10000248u, 0x10000228u, 0x10000028u, 0x10000A01u, 0x10000A51u, 0x10000202u, 0x10000203u,
  0x10000204u, 0x08610208u, 0x08410200u, 0x08410208u, 0x08610220u, 0x15610200u, 0x10158200u, 0x10010208u, 0x15610208u, 0x10010248u, 0x08008260u, 0x08030A41u,
  0x08000061u, 0x08005801u, 0x08160A01u, 0x08028A21u, 0x08000021u, 0x08028A61u, 0x10358220u, 0x10000268u, 0x10000011u, 0x0D630A01u, 0x08030A01u, 0x08E30A01u,
  0x08000041u, 0x08000263u, 0x00208200u, 0x08000051u, 0x080C8220u, 0x10000A71u, 0x08000A61u, 0x10000242u, 0x10000A61u, 0x10000243u, 0x10010220u, 0x08028A01u,
  0x08003220u, 0x10000048u, 0x08000264u, 0x08610240u, 0x08610248u, 0x10158208u, 0x08008208u, 0x08030A21u, 0x08005621u, 0x08158A01u, 0x08010228u, 0x10000041u,
  0x08158A11u, 0x10210220u, 0x10030A01u, 0x10000001u, 0x08030A31u, 0x15630A01u, 0x10028A01u, 0x08158A21u, 0x10008228u, 0x10005628u, 0x00358220u, 0x08000028u,
  // The sample tree's common set: a sphere map over vertex colours, unlit by specular, under no
  // scene effect, the shadow and the head lights.
  0x00003208u, 0x08003208u, 0x10003208u,
};

namespace {

// The arrays reach this function as bare pointers, so the caller has to pass the right length. v
// is unsigned, so one comparison covers the whole range, and a value past the end becomes "?"
// instead of a wild read. Pick(kEffect, 3, 3) gives "?", for instance.
const char* Pick(const char* const* names, uint32_t count, uint32_t v) { return v < count ? names[v] : "?"; }

// The place of a name in its array is the number it stands for, so entries can't be sorted or
// dropped without renaming the values behind them. Here 0 is VSUPO_BASIS and 4 is VSUPO_BLEND4.
const char* const kPosition[] = {"VSUPO_BASIS", "VSUPO_TWEENING", "VSUPO_BLEND2", "VSUPO_BLEND3", "VSUPO_BLEND4"};
const char* const kDiffuse[] = {"VSUDI_MATERIAL", "VSUDI_VERTEX", "VSUDI_TWEENING"};
// The names come in pairs: an even value is the Lambert form and the odd value after it the
// specular form of the same lighting. So 2 and 3 are the two-sided pair, and 6 and 7 the NIGHT1
// pair.
const char* const kLighting[] = {"VSULT_DOUBLE_LAMBERT",        "VSULT_DOUBLE_SPECULAR",
                                 "VSULT_TWOSIDE_LAMBERT",       "VSULT_TWOSIDE_SPECULAR",
                                 "VSULT_DOUBLE_LAMBERT_NIGHT0", "VSULT_DOUBLE_SPECULAR_NIGHT0",
                                 "VSULT_DOUBLE_LAMBERT_NIGHT1", "VSULT_DOUBLE_SPECULAR_NIGHT1"};
// Values 1-4 name coordinate sets 0-3 and values 5-8 the same sets with tweening, so adding 4
// turns one into the other: 2 is VSUTC_INDEX1 and 6 is VSUTC_INDEX1_TWEENING.
const char* const kCoords[] = {"VSUTC_NULL",
                               "VSUTC_INDEX0",
                               "VSUTC_INDEX1",
                               "VSUTC_INDEX2",
                               "VSUTC_INDEX3",
                               "VSUTC_INDEX0_TWEENING",
                               "VSUTC_INDEX1_TWEENING",
                               "VSUTC_INDEX2_TWEENING",
                               "VSUTC_INDEX3_TWEENING",
                               "VSUTC_NORMAL",
                               "VSUTC_POSITION",
                               "VSUTC_REFLECTION",
                               "VSUTC_FRESNEL"};
// Beyond 0 the value is one less than the count in the name: 1 stands for COUNT2 and 3 for COUNT4.
const char* const kTransform[] = {"VSUTT_NULL", "VSUTT_COUNT2", "VSUTT_COUNT3", "VSUTT_COUNT4"};
const char* const kEffect[] = {"VSUE3_NULL", "VSUE3_RENDERSHADOW", "VSUE3_HEADLIGHT"};

}  // namespace

// The literal counts in these six functions repeat the array lengths by hand. A new name needs its
// count raised too: one too small prints "?" for the new entry, and one too large reads past the
// array.
const char* vsPositionName(uint32_t v) { return Pick(kPosition, 5, v); }
const char* vsDiffuseName(uint32_t v) { return Pick(kDiffuse, 3, v); }
const char* vsLightingName(uint32_t v) { return Pick(kLighting, 8, v); }
const char* vsTexCoordName(uint32_t v) { return Pick(kCoords, 13, v); }
const char* vsTexTransformName(uint32_t v) { return Pick(kTransform, 4, v); }
const char* vsEffectName(uint32_t v) { return Pick(kEffect, 3, v); }

// Writes the key as one brace-enclosed row of ten names with a trailing comma, and hands buf back
// so that the call can stand inside a larger print expression. The text lives in the caller's
// buffer, so nothing is shared between two calls.
char* vsVertexShaderCodeToString(VsCombine key, char* buf, int size) {
  // The size check has to come before the cast below, because a negative int turned into size_t
  // would be a huge limit. A null buf comes back as null, and with a size of 0 or less the buffer
  // is left as it was.
  if (!buf || size <= 0) return buf;
  const VsComboUnits u = vsUnpackCombine(key);
  // The longest row is 196 characters: 173 for the longest name in each of the ten places, 18 for
  // the nine separators and 5 for the braces and comma. A buffer of 197 bytes therefore holds any
  // key. A smaller one gets a cut but terminated string, and the caller isn't told, since the
  // result of snprintf is dropped.
  std::snprintf(buf, static_cast<size_t>(size), "{ %s, %s, %s, %s, %s, %s, %s, %s, %s, %s },",
                vsPositionName(u.position), vsDiffuseName(u.diffuse), vsLightingName(u.lighting),
                vsTexCoordName(u.coords[0]), vsTexTransformName(u.transform[0]), vsTexCoordName(u.coords[1]),
                vsTexTransformName(u.transform[1]), vsTexCoordName(u.coords[2]), vsTexTransformName(u.transform[2]),
                vsEffectName(u.effect));
  return buf;
}

// Scene-environment table fixtures: the fog and sun tables (three list offsets, then 176-byte
// records ended by a 0xFFFF record) and the point-light table (44-byte records ended by
// intensity -999.9), plain or as the sized gzip files the game loads.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct SunSettingDesc {
  float diffuse[3] = {1, 1, 1};
  float specular[3] = {1, 1, 1};
  float ambient_up[3] = {0, 0, 0};
  float ambient_down[3] = {0, 0, 0};
  float pitch = 45, yaw = -135;  // degrees
  float distance = 300;
  float intensity = 1;
};

struct FogSettingDesc {
  int32_t mode = 3;
  float start = 1, end = 1500, density = 0;
  uint8_t red = 255, green = 255, blue = 255;
};

// One table record; `skip` writes start course length 0xFFFE.
struct SunRecordDesc {
  uint16_t start_cslen = 0, end_cslen = 0;
  bool skip = false;
  SunSettingDesc start, end;
};
struct FogRecordDesc {
  uint16_t start_cslen = 0, end_cslen = 0;
  bool skip = false;
  FogSettingDesc start, end;
};

struct PointLightDesc {
  float diffuse[3] = {1, 1, 1};
  float intensity = 1;  // -100.0: an entry to skip
  float position[3] = {0, 0, 0};
  float range = 10;
  float attenuation[3] = {1, 0, 0};
};

// Three lists, one per scene environment; an empty list is just its end record.
std::vector<uint8_t> BuildSunTable(const std::vector<SunRecordDesc> lists[3]);
std::vector<uint8_t> BuildFogTable(const std::vector<FogRecordDesc> lists[3]);
std::vector<uint8_t> BuildPointLightTable(const std::vector<PointLightDesc>& lights);

}  // namespace testsupport

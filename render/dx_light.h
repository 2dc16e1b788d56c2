// Lights of the scene environments: one light record per kind, environment and number.
#pragma once

#include <cstdint>

// One light record, 40 words. Fields type to phi follow the Direct3D 8 light description.
struct Light {
  int32_t enable;
  int32_t type;  // 1 point, 2 spot, 3 directional
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[3];
  float direction[3];
  float range;
  float falloff;
  float attenuation0, attenuation1, attenuation2;
  float theta, phi;
  float ambient_up[3];
  float ambient_down[3];
  float pitch, yaw;
  float distance;
  float intensity;
  float flare_position[3];
};
static_assert(sizeof(Light) == 160, "a light record is 40 words");

// env: scene environment 0-2; kind: 0 sun, 1 head lights, 2 stage point lights; number 0 or 1.
Light* GetLightWorkAddress(int32_t env, int32_t kind, int32_t number);

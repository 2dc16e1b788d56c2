// The flag man's checkered flag: a grid of points whose first row rides on the pole in his hand,
// the other rows hanging under gravity and held to their neighbours by distance limits; drawn as
// one textured triangle strip with OpenGL's own lighting. Also `length_limit`, the distance limit
// the swinging strands share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/dx_math.h"

// Keeps p within `length` of the anchor: a point farther away is put back on that sphere.
void length_limit(_D3DVECTOR3* p, const _D3DVECTOR3* anchor, float length);

enum : uint32_t {
  kClothAbove = 0x1,
  kClothBelow = 0x2,
  kClothLeft = 0x4,
  kClothRight = 0x8,
};

struct CLOTH_VERTEX {
  uint32_t neighbours;  // kCloth* bits
  _D3DVECTOR3 pos;      // world coordinates once the flag runs
  _D3DVECTOR3 dir;      // (0, 0, 1), not read
  _D3DVECTOR3 vel;
  _D3DVECTOR3 fixed;    // first row: the point on the pole in the hand bone's frame
  _D3DVECTOR3 prev;     // written each step, not read
  float length;         // the grid spacing
};

// The drawing vertex, read by OpenGL as an interleaved array.
struct tClothVtx {
  _D3DVECTOR3 pos;
  _D3DVECTOR3 normal;
  uint32_t colour;
  float unused;
  float uv[2];  // row / (rows - 1), column / (columns - 1)
};
static_assert(sizeof(tClothVtx) == 40, "cloth vertex is read by OpenGL with stride 40");
static_assert(offsetof(tClothVtx, pos) == 0, "cloth vertex position");
static_assert(offsetof(tClothVtx, normal) == 12, "cloth vertex normal");
static_assert(offsetof(tClothVtx, uv) == 32, "cloth vertex texture coordinates");

class CCheckerFlag {
 public:
  CCheckerFlag(int columns, int rows, const _D3DVECTOR3* a, const _D3DVECTOR3* b);
  virtual ~CCheckerFlag();
  // One step; the current matrix must be the world matrix of the bone that holds the pole.
  void calc();
  // Positions into the drawing vertices (same order) with their normals. A point whose
  // neighbours coincide keeps the normal it had.
  void modify(std::vector<tClothVtx>& out);

  std::vector<CLOTH_VERTEX> vertex;
  int32_t columns;
  int32_t rows;
};

constexpr float kClothGravity = 0.002722f;  // coma_step x deb_gravity

// The new position of one point; `v` is in its grid, `columns` the grid's width.
void calc_cloth_vec(CLOTH_VERTEX* v, _D3DVECTOR3* out, int columns);
void cloth_mesh_init(std::vector<tClothVtx>& vertices, std::vector<unsigned short>& indices, int columns, int rows);
void cloth_mesh_disp(tClothVtx* vertices, unsigned short* indices, int columns, int rows);
void cloth_mesh_dest();
// Indices of the strip that joins all bands, and how many of them the draw uses.
constexpr int ClothIndexCount(int columns, int rows) { return (2 * columns + 2) * (rows - 1); }
constexpr int ClothDrawCount(int columns, int rows) { return ClothIndexCount(columns, rows) - 2; }

// The flag man's flag.
extern const _D3DVECTOR3 flag_pos[2];
extern CCheckerFlag* pFlagCloth;
extern std::vector<tClothVtx> flagman_cloth_vertex;
extern std::vector<unsigned short> flagman_cloth_index;
void flagman_cloth_init();
void flagman_cloth_ctrl();
void flagman_cloth_disp();
void flagman_cloth_dest();

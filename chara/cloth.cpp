/*
 * Simulates the flag man's flag as a grid of linked points and draws it as one textured triangle
 * strip. The flag man functions own a single CCheckerFlag plus shared vertex and index lists: init
 * builds all three, ctrl moves the points and then copies positions and normals into the vertices,
 * and disp draws them. The first row follows its fixed points, and the other rows hang from it
 * through per-link length limits. The grid size, 5 by 7, has to agree between the cloth, the mesh
 * and the draw.
 */
#include "chara/cloth.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "core/mode.h"
#include "platform/gl/nvgl.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"

void length_limit(_D3DVECTOR3* p, const _D3DVECTOR3* anchor, float length) {
  const _D3DVECTOR3 d{p->x - anchor->x, p->y - anchor->y, p->z - anchor->z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(len > length) || !(len > 0.0f)) return;
  const float s = length / len;
  *p = {anchor->x + d.x * s, anchor->y + d.y * s, anchor->z + d.z * s};
}

// Lays the first row evenly from a to b; one spacing, the row's length over columns - 1, serves as
// link length in both directions. The other rows all start at a, and the first calc spreads them
// out.
CCheckerFlag::CCheckerFlag(int c, int r, const _D3DVECTOR3* a, const _D3DVECTOR3* b) : columns(c), rows(r) {
  const _D3DVECTOR3 d{b->x - a->x, b->y - a->y, b->z - a->z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const float s = columns > 1 ? len / float(columns - 1) : 0.0f;
  const _D3DVECTOR3 u = len > 0.0f ? _D3DVECTOR3{d.x / len, d.y / len, d.z / len} : _D3DVECTOR3{0, 0, 0};
  vertex.resize(size_t(columns > 0 && rows > 0 ? columns * rows : 0));
  for (int i = 0; i < rows; ++i) {
    for (int l = 0; l < columns; ++l) {
      CLOTH_VERTEX& v = vertex[size_t(i * columns + l)];
      // The bits keep calc_cloth_vec from reading past the grid's edges, or from linking the end
      // of one row to the start of the next.
      v.neighbours = (i > 0 ? kClothAbove : 0u) | (i < rows - 1 ? kClothBelow : 0u) |
                     (l > 0 ? kClothLeft : 0u) | (l < columns - 1 ? kClothRight : 0u);
      v.pos = *a;
      v.dir = {0, 0, 1};
      v.vel = {0, 0, 0};
      v.fixed = *a;
      v.prev = *a;
      v.length = s;
      if (i == 0) {
        v.pos = {a->x + u.x * s * float(l), a->y + u.y * s * float(l), a->z + u.z * s * float(l)};
        v.fixed = v.pos;
      }
    }
  }
}

CCheckerFlag::~CCheckerFlag() = default;

// Works out where a vertex goes this frame without moving it: velocity first, then each
// neighbour's pull and length limit. The vertex must be in row 1 or lower, because the one above
// is read without testing its bit.
void calc_cloth_vec(CLOTH_VERTEX* v, _D3DVECTOR3* out, int columns) {
  const _D3DVECTOR3 p = v->pos;
  const float L = v->length;
  _D3DVECTOR3 q{p.x + v->vel.x, p.y + v->vel.y, p.z + v->vel.z};
  auto pull = [&](const CLOTH_VERTEX& n) {
    const _D3DVECTOR3 e{n.pos.x - p.x, n.pos.y - p.y, n.pos.z - p.z};
    // The y shift is -e.y * e.y * gravity / L, so it never points up: a neighbour one link
    // straight above or below gives -L * gravity, and a level one gives nothing.
    const float k = L > 0.0f ? -e.y * kClothGravity / L : 0.0f;
    q.x += e.x * k, q.y += e.y * k, q.z += e.z * k;
    length_limit(&q, &n.pos, L);
  };
  if (v->neighbours & kClothBelow) pull(v[columns]);
  if (v->neighbours & kClothLeft) pull(v[-1]);
  if (v->neighbours & kClothRight) pull(v[1]);
  // The link above comes last so that its limit holds exactly in the result; the earlier limits
  // may be stretched a little by later pulls.
  pull(v[-columns]);
  *out = q;
}

void CCheckerFlag::calc() {
  const float g = kClothGravity;
  // The first row is placed from its fixed points before anything else, since every lower row is
  // limited against the row above it.
  for (int l = 0; l < columns && rows > 0; ++l) mxCalcPoint(&vertex[size_t(l)].pos, &vertex[size_t(l)].fixed);
  for (int i = 1; i < rows; ++i) {
    for (int l = 0; l < columns; ++l) {
      CLOTH_VERTEX& v = vertex[size_t(i * columns + l)];
      v.prev = v.pos;
      _D3DVECTOR3 q;
      calc_cloth_vec(&v, &q, columns);
      // Velocity is the move that remained after the limits, with gravity added for the next
      // frame. A vertex that did not move still gets (0, -g, 0).
      v.vel = {q.x - v.pos.x, q.y - v.pos.y - g, q.z - v.pos.z};
      // Positions are updated in place, so later vertices see this frame's place for the ones
      // above and to the left, but last frame's for those to the right and below.
      v.pos = q;
    }
  }
}

// Copies the simulated positions into the draw vertices and rebuilds their normals; colour and
// texture coordinates stay as cloth_mesh_init set them. A list that is too short is left
// untouched.
void CCheckerFlag::modify(std::vector<tClothVtx>& out) {
  if (out.size() < vertex.size()) return;
  for (size_t i = 0; i < vertex.size(); ++i) out[i].pos = vertex[i].pos;
  // Coincident points give no normal; the vertex then keeps the one it had.
  auto normal = [&](int i, int l) {
    const size_t at = size_t(i * columns + l);
    _D3DVECTOR3 n;
    if (mxUnitNormalVectorCCW(&n, &vertex[at + 1].pos, &vertex[at].pos, &vertex[at + size_t(columns)].pos))
      out[at].normal = n;
  };
  for (int i = 0; i < rows - 1; ++i) {
    for (int l = 0; l < columns - 1; ++l) normal(i, l);
    // The last column has no right-hand neighbour to span a triangle, so it takes the normal
    // beside it.
    if (columns > 1) out[size_t(i * columns + columns - 1)].normal = out[size_t(i * columns + columns - 2)].normal;
  }
  // The last row has nothing below it and copies the row above, which must be finished by now.
  if (rows > 1) {
    const size_t last = size_t((rows - 1) * columns);
    for (int l = 0; l < columns - 1; ++l) out[last + size_t(l)].normal = out[last + size_t(l) - size_t(columns)].normal;
    if (columns > 1) out[last + size_t(columns) - 1].normal = out[last + size_t(columns) - 2].normal;
  }
}

void cloth_mesh_init(std::vector<tClothVtx>& vertices, std::vector<unsigned short>& indices, int columns, int rows) {
  indices.clear();
  for (int r = 0; r + 1 < rows; ++r) {
    indices.push_back(static_cast<unsigned short>(r * columns));
    indices.push_back(static_cast<unsigned short>((r + 1) * columns));
    for (int c = 0; c + 1 < columns; ++c) {
      indices.push_back(static_cast<unsigned short>(r * columns + c + 1));
      indices.push_back(static_cast<unsigned short>((r + 1) * columns + c + 1));
    }
    // Repeating the row's last index and adding the next row's first makes triangles without area,
    // which join the rows into one strip. With 5 columns the first row gives 0 5 1 6 2 7 3 8 4 9,
    // then 9 5, and the next begins 5 10.
    indices.push_back(static_cast<unsigned short>((r + 2) * columns - 1));
    indices.push_back(static_cast<unsigned short>((r + 1) * columns));
  }
  vertices.resize(size_t(rows > 0 && columns > 0 ? rows * columns : 0));
  for (int i = 0; i < rows; ++i) {
    for (int l = 0; l < columns; ++l) {
      tClothVtx& v = vertices[size_t(i * columns + l)];
      // A flat grid centred on the origin, x from -2 to 2 and z from -3 to 3 for 5 by 7; it stands
      // only until modify writes the simulated positions.
      v.pos = {float(l) - float(columns - 1) / 2.0f, 0.0f, float(i) - float(rows - 1) / 2.0f};
      v.normal = {0, 1, 0};
      v.colour = 0xFFFFFFFFu;
      v.unused = 0.0f;
      v.uv[0] = rows > 1 ? float(i) / float(rows - 1) : 0.0f;
      v.uv[1] = columns > 1 ? float(l) / float(columns - 1) : 0.0f;
    }
  }
}

void cloth_mesh_disp(tClothVtx* vertices, unsigned short* indices, int columns, int rows) {
  if (!vertices || !indices || columns < 2 || rows < 2) return;
  const uint32_t set = (GetGameVer() == 1 || GetGameVer() == 4) ? 195u : 299u;
  D3DTexture* tex = get_model_texture(set << 16);

  // The flag is fixed-function: the renderer's programs step aside and get their state back, and
  // the texture and material state it keeps by differences is restored with the attribute stack.
  const GLboolean vertex_program = glIsEnabled(GL_VERTEX_PROGRAM_ARB);
  const GLboolean fragment_program = nvglIsEnabled(GL_FRAGMENT_PROGRAM_NV);
  GLint array_buffer = 0, element_buffer = 0, active = 0, client_active = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element_buffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client_active);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glPushAttrib(GL_TEXTURE_BIT | GL_LIGHTING_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // With no buffer bound, the array and index pointers below are read as client memory; otherwise
  // GL would take them as offsets into the buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f}, none[4] = {0, 0, 0, 0};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, grey);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);

  // Counting down leaves unit 0 active for the enable and bind that follow. Cube mapping goes off
  // too because it takes precedence over a 2D texture on the same unit.
  for (int unit = 3; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex ? tex->Lock : 0);
  if (tex && (tex->Format & kD3DFormatMadeMask)) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Clearing the bit keeps later draws from setting the filter and wrap modes again.
    tex->Format &= ~kD3DFormatMadeMask;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // These switches are outside the pushed attribute groups. Fog is put back by hand, the alpha
  // test is on at return whatever it was before, and blending and culling stay off.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  const GLboolean fog = glIsEnabled(GL_FOG);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);

  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(tClothVtx), &vertices[0].pos);
  glNormalPointer(GL_FLOAT, sizeof(tClothVtx), &vertices[0].normal);
  glTexCoordPointer(2, GL_FLOAT, sizeof(tClothVtx), &vertices[0].uv);
  glDrawElements(GL_TRIANGLE_STRIP, ClothDrawCount(columns, rows), GL_UNSIGNED_SHORT, indices);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  if (fog) glEnable(GL_FOG);
  glEnable(GL_ALPHA_TEST);

  glPopClientAttrib();
  glPopAttrib();
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(array_buffer));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(element_buffer));
  glActiveTexture(GLenum(active));
  glClientActiveTexture(GLenum(client_active));
  if (vertex_program) glEnable(GL_VERTEX_PROGRAM_ARB);
  if (fragment_program) nvglEnable(GL_FRAGMENT_PROGRAM_NV);
}

void cloth_mesh_dest() {}

// The two ends of the first row, about 0.5 apart and mostly along y; five columns make each link
// about 0.125 long.
const _D3DVECTOR3 flag_pos[2] = {{0.146f, 0.18f, 0.007f}, {0.175f, 0.68f, 0.015f}};
CCheckerFlag* pFlagCloth = nullptr;
std::vector<tClothVtx> flagman_cloth_vertex;
std::vector<unsigned short> flagman_cloth_index;

// Can be called again: the old cloth is deleted and the mesh lists are refilled.
void flagman_cloth_init() {
  delete pFlagCloth;
  pFlagCloth = new CCheckerFlag(5, 7, &flag_pos[0], &flag_pos[1]);
  cloth_mesh_init(flagman_cloth_vertex, flagman_cloth_index, 5, 7);
}

void flagman_cloth_ctrl() {
  if (!pFlagCloth) return;
  pFlagCloth->calc();
  pFlagCloth->modify(flagman_cloth_vertex);
}

void flagman_cloth_disp() {
  if (!pFlagCloth || flagman_cloth_vertex.empty() || flagman_cloth_index.empty()) return;
  SetDefaultRenderState();
  cloth_mesh_disp(flagman_cloth_vertex.data(), flagman_cloth_index.data(), 5, 7);
  SetDefaultRenderState();
}

// Clearing the pointer and the lists makes later ctrl and disp calls return at once, and a second
// call here does no harm.
void flagman_cloth_dest() {
  delete pFlagCloth;
  pFlagCloth = nullptr;
  flagman_cloth_vertex.clear();
  flagman_cloth_index.clear();
}

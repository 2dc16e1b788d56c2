// The viewer's drawing of the loaded model set.
#include "tools/plinth/xmt_draw.h"

#include <GL/glext.h>

#include <cstdio>

#include "platform/gl/nvgl.h"
#include "render/draw_queue.h"
#include "tools/plinth/shader.h"

namespace plinth {

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

const PRIMITIVETYPENAME primitiveType[10] = {
    {1, "D3DPT_POINTLIST", GL_POINTS},          {2, "D3DPT_LINELIST", GL_LINES},
    {3, "D3DPT_LINELOOP", GL_LINE_LOOP},        {4, "D3DPT_LINESTRIP", GL_LINE_STRIP},
    {5, "D3DPT_TRIANGLELIST", GL_TRIANGLES},    {6, "D3DPT_TRIANGLESTRIP", GL_TRIANGLE_STRIP},
    {7, "D3DPT_TRIANGLEFAN", GL_TRIANGLE_FAN},  {8, "D3DPT_QUADLIST", GL_QUADS},
    {9, "D3DPT_QUADSTRIP", GL_QUAD_STRIP},      {10, "D3DPT_POLYGON", GL_POLYGON}};

// Both rows set blend and zwrite, so of the fields that are read only alpharef differs between the
// passes: 128 against 8.
const AlphaRenderState alpha_state[2] = {{1, 1, 1, 128, 1, 1}, {1, 1, 0, 8, 1, 1}};

// Indexed by a material's source or destination blend factor; the last row is 10, the bound
// setGlMaterialBlend tests. Factors 4 and 5, for example, give the usual source alpha over one
// minus source alpha mix.
const GLenum gl_blend_tbl[11] = {GL_ZERO,          GL_ONE,       GL_SRC_COLOR,
                                 GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
// Indexed by a material's blend_operation, 0 (add) to 4 (maximum).
const GLenum gl_blendop_tbl[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                  GL_MAX};
// Codes 2 and 3 both clamp; the filter table below likewise maps 2 and 3 to the same linear
// filter.
const GLenum gl_texture_address[4] = {0, GL_REPEAT, GL_CLAMP, GL_CLAMP};
const GLenum gl_texture_filtertype[4] = {0, GL_NEAREST, GL_LINEAR, GL_LINEAR};

// A mode no table row holds, so that calcIndexCountGL reads no index for it.
constexpr GLenum kNoMode = 0xFFFFFFFFu;

GLenum convertPrimitiveTypeGL(uint32_t dxPrimitiveType) {
  // Tested before the subtraction below, because type 0 would wrap to a huge row number. Type 5
  // reads row 4 and gives GL_TRIANGLES.
  if (dxPrimitiveType < 1 || dxPrimitiveType > 10) return kNoMode;
  return primitiveType[dxPrimitiveType - 1].glPrimitiveType;
}

// ---------------------------------------------------------------------------------------------
// 2. State of the viewer program
// ---------------------------------------------------------------------------------------------

int shadeFlag = 0;
int testFlag = 1;
ShaderBase* s_shader_context = nullptr;

// ---------------------------------------------------------------------------------------------
// 3. Drawing
// ---------------------------------------------------------------------------------------------

namespace {

// The culling hook accepts every node at level of detail 0.
bool CheckCulling(const CullingNode* node, int* lod, const _D3DVECTOR3* center) {
  *lod = 0;
  // Since the answer is the same for every node, traceNodes does not look at it and goes straight
  // to model 0 of the node.
  return true;
}

// Texture-coordinate sets of a vertex format, 0 when its count is none of fvfTbl_tex.
int TexCoordSets(uint32_t vertex_format) {
  // Compares the whole count field, not single bits: count bits 0x200 match row 1 and give 2 sets.
  // A result of 0 makes DrawMatGroup draw the group without textures.
  for (int i = 3; i >= 0; --i)
    if (fvfTbl_tex[i].fvf == (vertex_format & D3DFVF_TEXCOUNT_MASK)) return i + 1;
  return 0;
}

// Points the arrays at one interleaved stream and moves *p past each attribute the format holds,
// in stream order: position, normal, diffuse, specular. On return *p is at the first
// texture-coordinate set. For a format of 12-byte position, normal, diffuse and one texture set,
// the normal is at byte 12, the colour at 16 and the coordinates at 20 of a 28-byte vertex.
void PointArrays(uint32_t fvf, uint32_t posSize, GLsizei stride, const uint8_t** p) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, *p);
  *p += posSize;
  // Client array state outlives a draw call, so the array is switched off first; otherwise a
  // format without normals would go on reading the stream of an earlier group.
  glDisableClientState(GL_NORMAL_ARRAY);
  if (fvf & D3DFVF_NORMAL) {
    glEnableClientState(GL_NORMAL_ARRAY);
    // Three signed bytes are read per normal, the form CreateObject left them in, but the
    // attribute takes four bytes in the stream. GL_BYTE on the packed file form would give wrong
    // normals.
    glNormalPointer(GL_BYTE, stride, *p);
    *p += 4;
  }
  glDisableClientState(GL_COLOR_ARRAY);
  if (fvf & D3DFVF_DIFFUSE) {
    // The file keeps colours as D3DCOLOR words (bytes blue, green, red, alpha); read as such they
    // show as the game shows them.
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, *p);
    *p += 4;
  }
  // No array is pointed at the specular colour; its four bytes are only stepped over so that the
  // texture coordinates start at the right place.
  if (fvf & D3DFVF_SPECULAR) *p += 4;
}

void DrawMatGroup(OBJECT* obj, const VtxFormatList& f, const MatGroupInfo& mg, int sets, int alpha) {
  const GLsizei stride = GLsizei(f.vertex_format_size);
  // Moving the array start to the group's base vertex lets its 16-bit indices count from there.
  // With vertices at offset 4096, base_index 100 and 32 bytes per vertex, the arrays start at 4096
  // + 3200 = 7296 from the object's start. The product is taken in 64 bits so that it cannot wrap.
  const uint8_t* p = obj->pObjectData + uint32_t(f.offset_vertices[0].off) +
                     uint64_t(mg.base_index) * f.vertex_format_size;
  PointArrays(f.vertex_format, positionSize(f.vertex_format), stride, &p);
  vkx_setGlMaterial(obj, mg.index_material, alpha);

  // Only the unit left active is switched off: units a group before enabled stay as they were.
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  const MaterialList& m = obj->pMaterials[mg.index_material];
  for (int t = 0; t < sets; ++t) {
    // OpenGL keeps two unit selectors: this one steers the binding, the environment and the
    // enable, the next one the coordinate array. Both must name the same unit, or a texture would
    // be drawn with another set's coordinates.
    glActiveTexture(GLenum(GL_TEXTURE0 + t));
    glClientActiveTexture(GLenum(GL_TEXTURE0 + t));
    vkx_setGlTexture(&m.texture[t]);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, p);
    glEnable(GL_TEXTURE_2D);
    // One set is two floats, so the next set of the same vertex lies 8 bytes further on.
    p += 8;
  }

  // The index offset counts from the object's start, but start_index counts 16-bit indices, not
  // bytes: start_index 300 is 600 bytes in.
  const uint16_t* indices =
      reinterpret_cast<const uint16_t*>(obj->pObjectData + uint32_t(f.offset_indices.off));
  for (int32_t k = 0; k < mg.numof_primitives; ++k) {
    const PrimitiveList& pl = obj->pPrimitive[mg.index_primitives + k];
    GLenum mode = convertPrimitiveTypeGL(pl.primitive_type);
    uint32_t n = calcIndexCountGL(mode, pl.primitive_count);
    // A count of 0, as for a polygon, skips the call.
    if (n) glDrawElements(mode, GLsizei(n), GL_UNSIGNED_SHORT, indices + pl.start_index);
  }
}

}  // namespace

void drawObject(uint32_t index, int alpha) {
  XMTSET* x = GetXmtset(0);
  // The slot has objnum 0 after a set could not be opened, so this test also covers an empty slot.
  if (!x || index >= x->objnum) return;
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_INVERSE_TRANSPOSE_NV);
  // Node 0 is the head of the top sibling chain, so one call reaches the whole tree.
  traceNodes(&x->pObjTbl[index], 0, alpha);
}

void traceNodes(OBJECT* obj, int32_t index, int alpha) {
  // Siblings are walked by the loop and only children by recursion, so the stack grows with the
  // depth of the tree and not with the length of a chain. A negative index ends a chain. If node 0
  // has child 1 and sibling 4, and node 1 has sibling 2, the order is 0, 1, 2, 4.
  for (int32_t i = index; i >= 0; i = obj->pCullingNode[i].index_sibling) {
    const CullingNode& node = obj->pCullingNode[i];
    int lod = 0;
    CheckCulling(&node, &lod, &node.center);
    // Chosen again at each node: the pair runs only in the opaque pass with shadeFlag set. Nothing
    // resets it after the walk, so the choice made for the last node is still in force when
    // drawObject returns.
    if (s_shader_context) {
      if (shadeFlag && alpha == 0)
        s_shader_context->start();
      else
        s_shader_context->end();
    }
    // A node may have no model of its own (negative index) and still carry children.
    if (node.index_model[0] >= 0) drawModel(obj, node.index_model[0], alpha);
    if (node.index_child >= 0) traceNodes(obj, node.index_child, alpha);
  }
}

void drawModel(OBJECT* obj, int32_t index_model, int alpha) {
  const ModelHeader& model = obj->pModelHeader[index_model];
  for (int32_t g = 0; g < model.numof_vtx_groups; ++g) {
    const VtxGroupInfo& vg = obj->pVtxGroup[model.index_vtx_groups + g];
    const VtxFormatList& f = obj->pVtxFormat[vg.index_vtxfmt];
    // The format belongs to the vertex group, so the set count is the same for all its material
    // groups.
    const int sets = TexCoordSets(f.vertex_format);
    // alpha is an array index here, so callers must pass a pass number, 0 or 1.
    for (int32_t k = 0; k < vg.numof_mat_groups[alpha]; ++k)
      DrawMatGroup(obj, f, obj->pMatGroup[vg.index_mat_groups[alpha] + k], sets, alpha);
  }
}

uint32_t calcIndexCountGL(GLenum mode, uint32_t count) {
  // Caught here so that the shared counting function is not asked about polygons; the 0 returned
  // makes DrawMatGroup skip the primitive.
  if (mode == GL_POLYGON) {
    std::printf("primitive_count : %d\n", int(count));
    return 0;
  }
  // The leading :: is needed: without it the name would find this function again and recurse
  // without end.
  return ::calcIndexCountGL(mode, count);
}

// ---------------------------------------------------------------------------------------------
// 4. State
// ---------------------------------------------------------------------------------------------

namespace {

void setGlMaterialCullFace(MatAttrib a) {
  // Both branches set the state in full, because the culling left by the previous material is
  // still active.
  if (a.flags & M_MA_DOUBLESIDE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
}

void setGlMaterialLight(MatAttrib a, const MaterialColor& c) {
  const bool twoSided = (a.flags & M_MA_DOUBLESIDE_LIGHTING) != 0;
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided ? 1 : 0);
  // With two-sided lighting off, OpenGL lights both faces from the front material, so setting the
  // front is enough.
  const GLenum face = twoSided ? GL_FRONT_AND_BACK : GL_FRONT;
  glMaterialfv(face, GL_DIFFUSE, c.diffuse);
  glMaterialfv(face, GL_AMBIENT, c.ambient);
  glMaterialfv(face, GL_SPECULAR, c.specular);
  glMaterialfv(face, GL_EMISSION, c.emissive);
  // OpenGL accepts a shininess of 0 to 128 only.
  glMaterialf(face, GL_SHININESS, c.power);
}

void setGlMaterialBlend(MatAttrib a, int alpha) {
  // The starting pair means "overwrite the target" and stands in for a factor above 10. Both
  // factors are looked up before the early return, so a bad destination factor is reported even
  // when the source factor is 0. Whether blending is on at all is decided by SetAlphaRenderState,
  // not here.
  GLenum src = GL_ONE, dst = GL_ZERO;
  if (a.src_blend_factor <= 10)
    src = gl_blend_tbl[a.src_blend_factor];
  else
    std::printf("src_blend_factor: %d\n", int(a.src_blend_factor));
  if (a.dst_blend_factor <= 10)
    dst = gl_blend_tbl[a.dst_blend_factor];
  else
    std::printf("dst_blend_factor: %d\n", int(a.dst_blend_factor));
  // Factor 0 keeps the blend state of the material drawn before.
  if (a.src_blend_factor == 0) return;
  glBlendFunc(src, dst);
  if (a.blend_operation <= 4)
    glBlendEquation(gl_blendop_tbl[a.blend_operation]);
  else
    std::printf("blend_operation: %d\n", int(a.blend_operation));
}

void vkx_setGlTextureBlend(const MatTexInfo* t) {
  // The environment belongs to the active texture unit, so DrawMatGroup must have selected the
  // unit before this runs.
  if (!testFlag) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return;
  }
  // The combiner multiplies the result of the unit before by this texture, for colour and alpha
  // alike; on unit 0 the previous value is the lit vertex colour. A colour of 0.5 with texels of
  // 0.5 and 0.8 on two units gives 0.25 and then 0.2.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void vkx_setGlTextureAddressMode(const MatTexInfo* t) {
  // Wrap modes are stored in the bound texture object, so code 0 keeps whatever that texture was
  // last given, not what the previous material used.
  const uint32_t u = t->attrib.addr_u, v = t->attrib.addr_v;
  if (u > 3)
    std::printf("addr_u: %d\n", int(u));
  else if (u)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(gl_texture_address[u]));
  if (v > 3)
    std::printf("addr_v: %d\n", int(v));
  else if (v)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(gl_texture_address[v]));
}

void vkx_setGlTextureFilter(const MatTexInfo* t) {
  const uint32_t f = t->attrib.filter;
  if (f > 3) {
    std::printf("filter: %d\n", int(f));
  } else if (f) {
    // The minifying filter is one of the two plain ones, so no mipmap levels are needed for the
    // texture to be complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(gl_texture_filtertype[f]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(gl_texture_filtertype[f]));
  }
}

}  // namespace

void vkx_setGlMaterial(OBJECT* obj, int32_t material, int alpha) {
  const MaterialList& m = obj->pMaterials[material];
  setGlMaterialCullFace(m.attrib);
  // Colours sit in a table of their own, reached through index_color, so several materials can
  // share one entry.
  setGlMaterialLight(m.attrib, obj->pMatColors[m.index_color]);
  setGlMaterialBlend(m.attrib, alpha);
}

void vkx_setGlTexture(const MatTexInfo* texinfo) {
  // -1 is a material's "no texture": it binds the default texture rather than a name before the
  // table.
  glBindTexture(GL_TEXTURE_2D, texinfo->index >= 0 ? texHandle[texinfo->index] : 0);
  // The steps below come after the bind because wrap and filter are written into the texture bound
  // at that moment.
  vkx_setGlTextureBlend(texinfo);
  vkx_setGlTextureAddressMode(texinfo);
  vkx_setGlTextureFilter(texinfo);
}

// Neither drawObject nor anything below it calls this, so the caller sets the pass state before
// drawing the objects of a pass. An index other than 0 or 1 leaves the state as it was.
void SetAlphaRenderState(int i) {
  if (i < 0 || i > 1) return;
  const AlphaRenderState& s = alpha_state[i];
  // Alpha test and blending exclude each other here: turning one on turns the other off.
  if (s.blend) {
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
  } else {
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
  }
  glDepthMask(s.zwrite ? GL_TRUE : GL_FALSE);
  // Alpha writes are masked off in both passes, so drawing leaves the target's alpha channel as it
  // was.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // The reference is scaled from 0..255 to 0..1, so 128 becomes about 0.502 and 8 about 0.031. It
  // matters only while the alpha test is enabled.
  glAlphaFunc(GL_GEQUAL, GLfloat(s.alpharef) / 255.0f);
}

}  // namespace plinth

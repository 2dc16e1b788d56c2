// Visibility tests.
#include "render/dx_visibility.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "platform/gl/nvgl.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

namespace {

// Visibility tests are queued first, then drawn together as occlusion queries, and their pixel
// counts are picked up in later frames. RegistVisibilityTest copies the current matrix into its
// entry, so ExecVisibilityTest can load it again after the stack has moved on. ExecVisibilityTest
// walks each model's culling nodes through PutVisibilityTestPoly between the begin and end of a
// query, then empties the list. InitVisibilityTest has to run before this, with a GL context
// current, because it makes the query names.
struct VisibilityTest {
  uint32_t model_id;
  uint32_t query;
  alignas(16) _D3DMATRIX matrix;
};

GLuint occlusionQueries[kVisibilityQueries];
// Keeps the last count read for a query, so that one still pending answers with its earlier count.
uint32_t g_test_result[kVisibilityResults];
VisibilityTest g_visibility_test_regist[kVisibilityTests];
int g_visibility_test_regist_num = 0;
// One flag shared by all queries: the first valid request answers 0 without asking GL, whichever
// query it names.
bool firstCall = true;

}  // namespace

void InitVisibilityTest() {
  std::memset(g_test_result, 0, sizeof(g_test_result));
  g_visibility_test_regist_num = 0;
  glGenOcclusionQueriesNV(kVisibilityQueries, occlusionQueries);
}

void RegistVisibilityTest(uint32_t model_id, uint32_t query) {
  if (g_visibility_test_regist_num >= kVisibilityTests) return;
  VisibilityTest& t = g_visibility_test_regist[g_visibility_test_regist_num++];
  t.model_id = model_id;
  t.query = query;
  mxGetMatrix(&t.matrix);
}

int GetVisibilityTestRegistNum() { return g_visibility_test_regist_num; }

void PutVisibilityTestPoly(XMTSET* set, XMTOBJECT* obj, int32_t index) {
  const int32_t num_nodes = xmtNumCullNodes(obj->header);
  const int32_t num_matrices = xmtNumMatrices(obj->header);
  // Siblings are walked in the loop, children by recursion; the guard only stops a cycle.
  for (int guard = 0; index >= 0 && index < num_nodes && guard < num_nodes; ++guard) {
    CullingNode* node = &obj->cull_nodes[index];
    bool pushed = false;
    if (node->index_matrix >= 0 && node->index_matrix < num_matrices && obj->matrices) {
      // The node's matrix is multiplied in front of C, so its children, drawn by the recursion
      // before the pop, inherit it.
      mxPushMultiMatrix(&obj->matrices[node->index_matrix]);
      mxSetTransform(D3DTS_WORLD);
      pushed = true;
    }
    if (node->index_model[0] >= 0) PutVisibilityTestModel(set, obj, &obj->models[node->index_model[0]]);
    if (node->index_child >= 0) PutVisibilityTestPoly(set, obj, node->index_child);
    if (pushed) {
      mxPopMatrix();
      // The pop alone changes only the stack; without sending C again, the sibling would be drawn
      // with this node's matrix.
      mxSetTransform(D3DTS_WORLD);
    }
    index = node->index_sibling;
  }
}

void ExecVisibilityTest() {
  if (g_visibility_test_regist_num == 0) return;
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  mxSetTransform(D3DTS_WORLD);
  mxPushMatrix();
  for (int i = 0; i < g_visibility_test_regist_num; ++i) {
    const VisibilityTest& t = g_visibility_test_regist[i];
    mxLoadMatrix(&t.matrix);
    // An index of 16 or more would read past the query names. The matrix loaded just above does no
    // harm, as the pop after the loop drops it.
    if (t.query >= kVisibilityQueries) continue;
    glBeginOcclusionQueryNV(occlusionQueries[t.query]);
    XMTSET* set = nullptr;
    // A model that is missing or has no culling nodes still gets an empty query, so its count
    // becomes 0 instead of staying at an old value.
    XMTOBJECT* obj = GetXmtObject(t.model_id, &set);
    if (obj && obj->cull_nodes) {
      mxSetTransform(D3DTS_WORLD);
      PutVisibilityTestPoly(set, obj, 0);
    }
    glEndOcclusionQueryNV();
  }
  mxPopMatrix();
  g_visibility_test_regist_num = 0;
  glEnable(GL_ALPHA_TEST);
}

uint32_t GetVisibilityTestResult(uint32_t query) {
  if (query >= kVisibilityQueries) return 0;
  if (firstCall) {
    firstCall = false;
    return 0;
  }
  GLuint available = 0;
  // Asking for the count before it is available would make the CPU wait for the card, so
  // availability is checked first.
  glGetOcclusionQueryuivNV(occlusionQueries[query], GL_PIXEL_COUNT_AVAILABLE_NV, &available);
  if (available) {
    GLuint count = 0;
    glGetOcclusionQueryuivNV(occlusionQueries[query], GL_PIXEL_COUNT_NV, &count);
    g_test_result[query] = count;
  }
  return g_test_result[query];
}

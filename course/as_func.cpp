// The cut scenes' per-scene callbacks: the table the player looks a scene's control, draw and
// command functions up in (it holds only its end row, so every scene plays without callbacks), and
// the helpers such callbacks are written with.
#include <cmath>

#include "course/autoscene.h"

const AS_FUNC_ROW as_func_tbl[] = {
    {0, nullptr, nullptr, nullptr},
};

void* FindAsFunc(int32_t scene, int32_t which) {
  for (const AS_FUNC_ROW* r = as_func_tbl; r->scene != 0; ++r) {
    if (r->scene != scene) continue;
    if (which == 0) return reinterpret_cast<void*>(r->ctrl);
    if (which == 1) return reinterpret_cast<void*>(r->disp);
    if (which == 2) return reinterpret_cast<void*>(r->cmd);
    return nullptr;
  }
  return nullptr;
}

namespace {
AS_TRACK* Track(const AUTOSCN* as, int32_t track) {
  if (!as || track < 0 || track >= as->track_count) return nullptr;
  return &as->tracks[track];
}
}  // namespace

void as_sub_AddTrackPhase2(AUTOSCN* as, int32_t track) {
  if (AS_TRACK* t = Track(as, track)) t->flags |= kAsTrackPhase2;
}

void as_sub_ClrTrackPhase2(AUTOSCN* as, int32_t track) {
  if (AS_TRACK* t = Track(as, track)) t->flags &= ~kAsTrackPhase2;
}

int32_t as_sub_GetIntframe(const AUTOSCN* as) { return as ? as->frame : 0; }

int32_t as_sub_GetMaxframe(const AUTOSCN* as) { return as ? int32_t(60.0f * as->duration) : 0; }

float as_sub_GetTime(const AUTOSCN* as) { return as ? as->time : 0.0f; }

int32_t as_sub_GetTrackId(const AUTOSCN* as, uint32_t type) {
  for (int32_t i = 0; as && i < as->track_count; ++i)
    if (as->tracks[i].type == type) return i;
  return -1;
}

const AS_OBJ_DAT* as_sub_CalcObjectMatrixByName(const AUTOSCN* as, int32_t track, const char* name, _D3DMATRIX* out) {
  const AS_TRACK* t = Track(as, track);
  if (!t || t->type != kAsTrackObject) return nullptr;
  return CalcObjectMatrixByName(static_cast<const AS_OBJ_DAT*>(t->data), name, out);
}

void as_sub_SetVistaframe(AUTOSCN* as, int32_t on) {
  if (as) as->flags = on ? (as->flags | kAsVista) : (as->flags & ~kAsVista);
}

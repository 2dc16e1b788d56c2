// Drawing the player-type cars: the game, selection-screen and scripted-scene styles of one model
// record, its shadow volumes, flat drop shadow and shadow-map casters, and the environment map in
// the car's model set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/drive_util.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "render/draw_queue.h"
#include "render/dx_blend.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/scnenv.h"
#include "render/shadow.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"

namespace {

// Draws a player-type car from its model record and looks after the shadow volumes and environment
// texture that go with it. DispPlCar, DispSelCar and DispAsCar put disp_matrix on the matrix
// stack, pick a style and end in DispCarModel_Common, which draws the body with its parts first
// and the wheels last. Drawing also changes the car: part_angle, flash_timer and the raised-lamp
// flag can move on each pass, so a second draw in one frame advances them again. InitPlCarShadow
// has to run before the first draw, which reads the volume pointers it sets, and ExitPlCarShadow
// releases them.
constexpr uint32_t kNone = kCarModelNone;
constexpr int32_t kCarEnv = 2;    // the player car's scene environment
constexpr int32_t kSunEnv = 1;    // the environment whose sun casts the volumes
constexpr uint32_t kKind5Part = 0x4001B;  // kind 5's braking part
constexpr uint32_t kSelectorReflection = 0xBB0010;  // texture 16 of set 187
constexpr int kRenderState154 = 154;

bool Has(uint32_t id) { return id != kNone; }

// The kind whose record m is (its texture-change table); -1 for none.
int32_t KindOf(const tagCarModel* m) {
  // Only the PLCAR_MODEL_PLAY column is searched, so a record found only in another column gives
  // -1 and is drawn without a colour table or the kind 5 handling.
  if (!m) return -1;
  for (int32_t k = 0; k < kPlCarKinds; ++k)
    if (model_table[k][PLCAR_MODEL_PLAY] == m) return k;
  return -1;
}

// Out-of-range indices give null rather than a bad read, and callers treat null as a car without a
// record.
const tagCarModel* Record(int32_t kind, int32_t model) {
  return kind >= 0 && kind < kPlCarKinds && model >= 0 && model < kPlCarModels ? model_table[kind][model] : nullptr;
}

struct Paint {
  const uint32_t* const* table;
  int32_t colour;
};

void Coloured(uint32_t id, const Paint& p) { DrawObject_Internal(id, 1, nullptr, p.table, p.colour, 0); }
void Plain(uint32_t id) { DrawObject_Internal(id, 1, nullptr, nullptr, 0, 0); }
void AlphaOrColoured(uint32_t id, float alpha, const Paint& p) {
  if (alpha < 1.0f) {
    DrawObjectAlpha_Internal(id, alpha, p.table, p.colour);
  } else {
    Coloured(id, p);
  }
}

// Other styles keep the current states. DispCarModel_Common calls this ahead of each of its
// batches and restores the defaults once at its end.
void SelectionStates(DISPCAR_TYPE type) {
  if (type != DISPCAR_SELECT) return;
  SetAlphaState(0, 0, 0, 128, WR_RGBAZ);
  SetAlphaState(1, 1, 0, 8, WR_RGBA);
}

SHADOWWORK* Volume(void* w) { return static_cast<SHADOWWORK*>(w); }

_D3DVECTOR3 SunDirection() {
  const Light* sun = GetLightWorkAddress(kSunEnv, LIGHT_SUN, 0);
  // Falls back to light from straight above when the environment has no sun.
  return sun ? _D3DVECTOR3{sun->direction[0], sun->direction[1], sun->direction[2]} : _D3DVECTOR3{0.0f, -1.0f, 0.0f};
}

// Kind 5's speed-dependent part: level at rest, down to -0.30543262 at x = 300, level again from 350.
float Kind5PartAngle(float speed) {
  constexpr float kDown = -0.30543262f;
  const float x = speed * 216.72f * 0.7291667f;
  if (x <= 300.0f) return x / 300.0f * kDown;
  // Past 300 the angle returns to level: x = 325 gives half of kDown, about -0.153. Beyond 350 the
  // product turns positive, and the min holds it at 0.
  return std::min((350.0f - x) / 50.0f * kDown, 0.0f);
}

// Light 0 of the car's environment scaled by the light rate around a draw at disp_matrix.
template <typename Draw>
void DrawLit(tagEVWORK_CAR* car, Draw draw) {
  Light* light = GetLightWorkAddress(kCarEnv, LIGHT_SUN, 0);
  float kept[3] = {0.0f, 0.0f, 0.0f};
  if (light) {
    // The light belongs to the environment, not to the car, so its diffuse is saved and put back
    // after the draw; otherwise the rate would multiply in again on every frame. SceneEnvironment
    // is called after both changes so that the new values are taken up.
    std::memcpy(kept, light->diffuse, sizeof kept);
    for (int i = 0; i < 3; ++i) light->diffuse[i] *= car->light_rate;
    SceneEnvironment(kCarEnv);
  }
  mxPushLoadMatrix(&car->disp_matrix);
  draw();
  mxPopMatrix();
  if (light) {
    std::memcpy(light->diffuse, kept, sizeof kept);
    SceneEnvironment(kCarEnv);
  }
}

// With a record, the wheels take their positions and spin from the car and their steering from
// car_work. Without one (m null) they stand unturned at the positions stored in parts.
void Wheels(tagEVWORK_CAR* car, const tagCarModel* m, const tagCarModel& parts) {
  for (int i = 0; i < 4; ++i) {
    const tagCarModel::Wheel& w = parts.wheel[i];
    mxPushMatrix();
    if (m) {
      mxTranslate(car->wheel_pos[i][0], car->wheel_pos[i][1], car->wheel_pos[i][2]);
    } else {
      mxTranslate(w.pos[0], w.pos[1], w.pos[2]);
    }
    if (w.zang != 0.0f) mxRotateZ(w.zang);
    const int16_t steer = m ? car_work.tyres[i].steer : 0;
    if (steer != 0) mxRotateY(drive::Rad(steer));
    // The caliper is drawn after the steering turn but before the spin, so it turns with the wheel
    // without rotating with the tyre. Moving the spin above this line would make it go round.
    if (Has(w.brake_caliper)) Plain(w.brake_caliper);
    const uint16_t spin = m ? car->wheel_spin[i] : 0;
    if (spin != 0) mxRotateX(drive::Rad(int16_t(spin)));
    Plain(w.tire);
    // The second disk model needs both hard braking (201 or more) and a moving car; at a
    // standstill the first is used.
    const uint32_t disk = car->brake >= 201 && car->kmh >= 1 ? w.brake_disk[1] : w.brake_disk[0];
    if (Has(disk)) Plain(disk);
    mxPopMatrix();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The common drawing
// ---------------------------------------------------------------------------------------------

namespace {

// The retractable head lamps (m has them): raised while wanted, lowered otherwise, at the
// model's rate; drawn in the exterior and cockpit views.
void RetractableLamps(DISPCAR_TYPE type, tagEVWORK_CAR* car, const tagCarModel* m, uint32_t mode, float alpha,
                      const Paint& paint) {
  const uint8_t raised = uint8_t(kCarLampsRaised >> 8);
  const bool head = (car->light_flags & 1u) != 0;
  const bool tunnel = (car->light_flags & 4u) != 0;
  // Scripted scenes follow the head-light bit alone, while the other styles also raise the lamps
  // for the tunnel bit.
  const bool wanted = type == DISPCAR_AUTOSCENE ? head : (head || tunnel);
  // The time counts calls: an angle of 1.0 over 20 gives steps of 0.05 and a full rise in 20
  // draws. A time of zero or less moves the lamps all the way in one step, which also avoids the
  // division.
  const float step = m->lamp.time > 0.0f ? m->lamp.angle / m->lamp.time : m->lamp.angle;
  if (wanted) {
    car->part_angle = std::min(car->part_angle + step, m->lamp.angle);
    // The flag is set only at the full angle. The caller clears it before each pass, so it drops
    // as soon as the lamps start down.
    if (car->part_angle >= m->lamp.angle) car->light_flags |= raised;
  } else {
    car->part_angle = std::max(car->part_angle - step, 0.0f);
  }
  // The angle has already moved by now, so the lamps keep their timing in views that don't draw
  // them.
  if (mode == kBodyExterior || mode == kBodyCockpit) {
    mxPushMatrix();
    mxTranslate(m->lamp.pos[0], m->lamp.pos[1], m->lamp.pos[2]);
    mxRotateX(car->part_angle);
    if (alpha < 1.0f) {
      DrawObjectAlpha_Internal(m->lamp.retractable, alpha, paint.table, paint.colour);
    } else {
      Coloured(m->lamp.retractable, paint);
    }
    mxPopMatrix();
  }
}

// The lit head lamps, the brake or tail lamps (kind 5's part moves with the brake) and the
// passing flash, whose timer runs down here.
void Lamps(tagEVWORK_CAR* car, const tagCarModel* m, const tagCarModel& parts, uint32_t mode, int32_t kind,
           long flash) {
  // Mask 9 asks for two bits together, the head-light bit and bit 3; either one alone leaves the
  // lamps dark.
  if ((mode == kBodyExterior || mode == kBodyCockpit) && (car->light_flags & 9u) == 9u && Has(parts.lamp.head))
    Plain(parts.lamp.head);
  if (mode == kBodyExterior) {
    if (!m) {
      Plain(parts.lamp.brake[0]);
    } else if (car->brake != 0) {
      Plain(m->lamp.brake[2]);
      if (kind == 5) {
        mxPushMatrix();
        mxTranslate(m->shift.pos[0], m->shift.pos[1], m->shift.pos[2]);
        // Relies on part_angle having been set from the speed earlier in the same pass, which
        // keeps this part aligned with the shift part drawn there.
        mxRotateX(car->part_angle);
        Plain(kKind5Part);
        mxPopMatrix();
      }
    } else {
      // Index 1 is used when the head or tail bit is set and index 0 when neither is; braking,
      // handled above, takes index 2 whatever the lights do.
      Plain(m->lamp.brake[(car->light_flags & 3u) ? 1 : 0]);
    }
  }
  if (m) {
    // The flash shows for timer values 22 down to 8, which is 15 draws. The countdown below runs
    // even when flash is zero or the body is not in exterior mode.
    if (flash && car->flash_timer >= 8 && car->flash_timer <= 22) Plain(m->lamp.brake[3]);
    if (car->flash_timer > 0) --car->flash_timer;
  }
}

}  // namespace

// Draws one car at the matrix on top of the stack, in the order stencil shadow, doors, body and
// parts, flat shadow, wheels. A null m borrows its parts from the car's own kind if that is in
// range, otherwise from kind 0, so the first record of that row must exist. Null also means no
// colour table, no shadows and no flash.
void DispCarModel_Common(DISPCAR_TYPE type, tagEVWORK_CAR* car, const tagCarModel* m, uint32_t mode, float alpha,
                         long flash) {
  // Without a record the selection screen shows the exterior from the first kind's positions.
  const tagCarModel& parts = m ? *m : *Record(car->kind >= 0 && car->kind < kPlCarKinds ? car->kind : 0, 0);
  const int32_t kind = m ? KindOf(m) : -1;
  Paint paint{nullptr, -1};
  if (m && kind >= 0) {
    // A colour outside the tables keeps the model's own paint.
    paint.table = texture_change_table[kind];
    paint.colour = car->colour <= kPlCarColours ? car->colour : 0;
  }
  const bool retractable = m && Has(m->lamp.retractable);
  const uint8_t raised = uint8_t(kCarLampsRaised >> 8);
  // Models with retractable lamps must earn this flag again on each pass by reaching the full
  // angle; for fixed lamps it stays set.
  if (retractable) {
    car->light_flags &= uint8_t(~raised);
  } else {
    car->light_flags |= raised;
  }
  SHADOWWORK* volume = Volume(car->shadow_work);
  SHADOWWORK* volume2 = Volume(car->shadow2_work);

  mxPushMatrix();
  // The shake applies only to the exterior body. The wheels and flat shadow are drawn after this
  // matrix is popped, so the body moves while they stay steady.
  if (mode == kBodyExterior) mxMultiMatrix(&car->vibrate_matrix);
  if (mode == kBodyExterior && m && Has(m->shadow) && volume) {
    const _D3DVECTOR3 dir = SunDirection();
    DrawShadowVolume_Stencil(volume, &dir);
  }

  // First batch: what the car must not shadow under the body.
  SelectionStates(type);
  DrawShadowStencil_eraseBegin();
  Begin_DrawObject();
  if (mode == kBodyExterior) {
    for (int d = 0; d < 2; ++d) {
      const tagCarModel::Part& door = parts.door[d];
      if (!Has(door.id)) continue;
      mxPushMatrix();
      mxTranslate(door.pos[0], door.pos[1], door.pos[2]);
      // Doors swing only in scripted scenes; other styles ignore door_angle and draw them
      // unturned.
      if (type == DISPCAR_AUTOSCENE) mxRotateY(drive::Rad(car->door_angle[d]));
      Coloured(door.id, paint);
      mxPopMatrix();
    }
    if (Has(parts.shadowU)) Plain(parts.shadowU);
  }
  End_DrawObject();
  DrawShadowStencil_eraseEnd();

  if (mode == kBodyExterior && m && volume) {
    // The second volume is submitted after the erase batch has closed, and the colour call comes
    // after both stencil draws, so reordering these steps changes what ends up shadowed.
    if (Has(m->shadowS) && volume2) {
      const _D3DVECTOR3 dir = SunDirection();
      DrawShadowVolume_Stencil(volume2, &dir);
    }
    DrawShadowVolume_Color(volume);
  }

  // Second batch: the body and its parts.
  SelectionStates(type);
  Begin_DrawObject();
  if (mode == kBodyExterior) {
    Coloured(parts.body, paint);
  } else if (mode == kBodyCockpit) {
    AlphaOrColoured(parts.cockpit, alpha, paint);
  }
  if (mode == kBodyExterior && Has(parts.steering.wheel)) {
    mxPushMatrix();
    mxTranslate(parts.steering.pos[0], parts.steering.pos[1], parts.steering.pos[2]);
    mxRotateX(parts.steering.xang);
    // A full steer_disp of 32766 is nearly pi, and the factor 5/12 reduces it to about 75 degrees
    // of shown wheel turn. Scripted scenes leave the wheel centred.
    if (type != DISPCAR_AUTOSCENE) mxRotateZ(-float(car->steer_disp) * drive::kPi / 32768.0f * 0.41666666f);
    Plain(parts.steering.wheel);
    mxPopMatrix();
  }
  if (mode == kBodyExterior && Has(parts.shift.id)) {
    mxPushMatrix();
    mxTranslate(parts.shift.pos[0], parts.shift.pos[1], parts.shift.pos[2]);
    if (kind == 5) {
      // Stored in the car rather than kept local because Lamps turns the braking part by the same
      // angle later in this pass.
      car->part_angle = Kind5PartAngle(car->speed);
      mxRotateX(car->part_angle);
      Coloured(parts.shift.id, paint);
    } else {
      Plain(parts.shift.id);
    }
    mxPopMatrix();
  }
  if (retractable) RetractableLamps(type, car, m, mode, alpha, paint);
  if (type == DISPCAR_AUTOSCENE && Has(parts.shadowP)) Plain(parts.shadowP);
  Lamps(car, m, parts, mode, kind, flash);
  if (alpha < 1.0f) {
    // A fading draw: the queue first fills the depth alone, then its nearest faces are blended
    // over what lies behind (no inner face of the body shows through).
    IDirect3DDevice8_SetRenderState(kRenderState154, 2);
    SetAlphaState(0, 0, 0, 0, WR_Z);
    SetAlphaState(1, 0, 0, 0, WR_Z);
    Multiple_DrawObject();
    SetAlphaState(0, 1, 0, 0, WR_RGB);
    SetAlphaState(1, 1, 0, 0, WR_RGB);
  }
  End_DrawObject();
  // The states may only go back after End_DrawObject, because the queued faces are still blended
  // with them up to that point.
  if (alpha < 1.0f) {
    IDirect3DDevice8_SetRenderState(kRenderState154, 0);
    SetDefaultAlphaState();
  }
  mxPopMatrix();

  if (mode == kBodyExterior) {
    if (type != DISPCAR_AUTOSCENE) DrawCarFlatShadow(m, car);
    SelectionStates(type);
    Begin_DrawObject();
    Wheels(car, m, parts);
    End_DrawObject();
  }
  if (type == DISPCAR_SELECT) SetDefaultAlphaState();
}

// Returns 1 if a shadow was drawn and 0 if there is no record or no shadowP model. The matrix is
// built afresh from position and yaw, so the body's pitch, roll and shake never tilt the shadow.
int32_t DrawCarFlatShadow(const tagCarModel* m, tagEVWORK_CAR* car) {
  if (!m || !Has(m->shadowP)) return 0;
  float opacity = 1.0f;
  mxPushUnitMatrix();
  mxTranslate(car->pos[0], car->pos[1], car->pos[2]);
  mxRotateY(drive::Rad(car->yaw));
  if (car->coli_flags & (kCarColiScripted >> 16)) {
    // Only the sideways and lengthwise offsets are applied, so the shadow doesn't rise with the
    // car.
    mxTranslate(car->crash_ofs[0], 0.0f, car->crash_ofs[2]);
    const int scene = GetPettyAutoSceneList();
    if (scene == 6 || scene == 15 || scene == 17) {
      _D3DVECTOR3 a;
      // The solver gets a copy, which leaves the car's own disp_matrix untouched.
      _D3DMATRIX d = car->disp_matrix;
      SolveMatrixYXZ(&a, &d);
      mxRotateY(a.y);
    } else {
      mxRotateY(car->crash_ang[1]);
    }
  } else if (car->branch_flags & (kCarCrashRan >> 24)) {
    mxRotateY(car->crash_ang[1]);
    // The shadow fades as the car rises: an offset of 0 gives 1.0, 0.25 gives 0.5, and from 0.5 up
    // a tiny positive value remains instead of zero.
    opacity = std::max((0.5f - car->crash_ofs[1]) * 2.0f, 1.1920929e-7f);
  }
  // The selector puts the shadow plane at height 0; elsewhere it lies at the car's own height.
  const _D3DVECTOR3 base{0.0f, GetCurrentMode() == MODE_SELECTOR ? 0.0f : car->pos[1], 0.0f};
  CalcPeraShadow(m->shadowP, &base, 1, opacity);
  mxPopMatrix();
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The three styles
// ---------------------------------------------------------------------------------------------

void DispPlCarModel(tagEVWORK_CAR* car, int32_t kind, int32_t model) {
  // Bits 6 and 7 of light_flags hold the body mode. Only the cockpit view can fade; the other
  // modes are drawn with alpha 1.
  const uint32_t mode = (car->light_flags >> 6) & 3u;
  DispCarModel_Common(DISPCAR_GAME, car, Record(kind, model), mode, mode == kBodyCockpit ? car->body_alpha : 1.0f,
                      car->flash_button);
}

void DispSelCarModel(tagEVWORK_CAR* car, int32_t kind, int32_t model) {
  const tagCarModel* m = Record(kind, model);
  // Without a record the mode bits are ignored and the exterior is forced.
  DispCarModel_Common(DISPCAR_SELECT, car, m, m ? (car->light_flags >> 6) & 3u : kBodyExterior, 1.0f, 0);
}

void DispAsCarModel(tagEVWORK_CAR* car, int32_t kind) {
  DispCarModel_Common(DISPCAR_AUTOSCENE, car, Record(kind, PLCAR_MODEL_PLAY), kBodyExterior, 1.0f, 0);
}

void DispPlCar(tagEVWORK_CAR* car) {
  DrawLit(car, [car] { DispPlCarModel(car, car->kind, PLCAR_MODEL_PLAY); });
}

void DispSelCar(tagEVWORK_CAR* car) {
  DrawLit(car, [car] { DispSelCarModel(car, car->kind, PLCAR_MODEL_PLAY); });
}

// Does not go through DrawLit, so light_rate has no effect on cars in scripted scenes.
void DispAsCar(tagEVWORK_CAR* car) {
  mxPushLoadMatrix(&car->disp_matrix);
  DispAsCarModel(car, car->kind);
  mxPopMatrix();
}

// ---------------------------------------------------------------------------------------------
// Shadows and the environment map
// ---------------------------------------------------------------------------------------------

namespace {

// Returns null if the allocation fails, and the drawing code then skips that volume. The work
// pointer leads into the block behind the handle, so the handle must be kept for as long as the
// work is used.
void* NewVolume(uint32_t object, void*** handle) {
  *handle = nullptr;
  hmmAlloc(HMM_MAIN, handle, int32_t(sizeof(SHADOWWORK)));
  if (!*handle) return nullptr;
  hmmLockH(*handle);
  hmmKeepH(*handle);
  auto* work = static_cast<SHADOWWORK*>(**handle);
  std::memset(work, 0, sizeof *work);
  alocate_ShadowVolume(object, work, 3);
  return work;
}

void FreeVolume(void** work, void*** handle) {
  // The volume's own data is released first, because the work structure that leads to it lies
  // inside the block freed next. Both pointers are then cleared, so a repeated call does nothing.
  if (*work) free_shadow_volume_work(static_cast<SHADOWWORK*>(*work));
  if (*handle) hmmFreeH(handle);
  *handle = nullptr;
  *work = nullptr;
}

}  // namespace

void InitPlCarShadow(tagEVWORK_CAR* car) {
  // Old pointers are overwritten, not freed, so a car that already holds volumes needs
  // ExitPlCarShadow first. A car whose kind changes needs the same pair of calls, as the volumes
  // are built from the kind's record.
  car->shadow_work = car->shadow2_work = nullptr;
  car->shadow_handle = car->shadow2_handle = nullptr;
  const tagCarModel* m = Record(car->kind, PLCAR_MODEL_PLAY);
  if (!m) return;
  if (Has(m->shadow)) car->shadow_work = NewVolume(m->shadow, &car->shadow_handle);
  if (Has(m->shadowS)) car->shadow2_work = NewVolume(m->shadowS, &car->shadow2_handle);
}

void ExitPlCarShadow(tagEVWORK_CAR* car) {
  FreeVolume(&car->shadow_work, &car->shadow_handle);
  FreeVolume(&car->shadow2_work, &car->shadow2_handle);
}

void InitPlCarEnvMap(tagEVWORK_CAR* car) {
  if (car->kind < 0 || car->kind >= kPlCarKinds) return;
  // This replaces a texture in the kind's model set, not in the car, so it affects whatever is
  // drawn with that set.
  set_model_texture(plcar_etc_tbl[car->kind].cubemap_tex, Envmap_GetCubeMap());
}

void InitPlCarEnvMapForSelector(tagEVWORK_CAR* car) {
  if (car->kind < 0 || car->kind >= kPlCarKinds) return;
  // The selector takes a stored reflection texture in place of the cube map, so that texture has
  // to be available before this call.
  set_model_texture(plcar_etc_tbl[car->kind].cubemap_tex, get_model_texture(kSelectorReflection));
}

// Nothing is undone here: the texture put in by the init functions stays in the model set.
void ExitPlCarEnvMap(tagEVWORK_CAR*) {}

void DispPlCarShadowMap(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  // Casts only for a player car that is in view and not remote; a hidden body casts nothing
  // either.
  if (!(car->flags & kCarPlayer) || (car->flags & kCarRemote) || !(car->flags & kCarInView)) return;
  if (((car->light_flags >> 6) & 3u) == kBodyHidden) return;
  const tagCarModel* m = Record(car->kind, PLCAR_MODEL_PLAY);
  if (!m) return;
  mxPushLoadMatrix(&car->disp_matrix);
  // The shadow meshes themselves serve as casters, drawn at disp_matrix without the body shake.
  if (Has(m->shadow)) DrawObject_Internal(m->shadow, 1, nullptr, nullptr, 0, 0);
  if (Has(m->shadowS)) DrawObject_Internal(m->shadowS, 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

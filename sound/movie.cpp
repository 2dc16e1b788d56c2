// Movies: the attract movie and the effect movie over the kit's movie player (platform/kit/mwply.h),
// their textures and their sprites.
//
//  1. files, records and the shared pixel buffer
//  2. start-up and shutdown
//  3. the per-frame step (MovieCtrlSub) and the textures
//  4. the attract movie: task and calls
//  5. the effect movie: task and calls
//  6. PC build
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/memory.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprite.h"

// ---- 1. files, records and the shared pixel buffer ----------------------------------------------

const char* const movie_filename[kMovies] = {"data/auth_tit_sky01.sfd", "data/auth_tit_sky01.sfd",
                                             "data/auth_tit_sky02.sfd"};
const char* const movie_filename_fx[kMovies] = {"data/em_east_hunka.sfd", "data/em_flor_shut.sfd",
                                                "data/em_flor_shut.sfd"};
const MovieSizeFx movie_size_fx[kMovies] = {{320, 176}, {320, 128}, {320, 128}};

int32_t movie_play_mode;
MOVIE movie;

namespace {

// Every converted frame lands here; the two players never run together.
uint8_t movie_buffer[kMovieBufW * kMovieBufH * 4];

constexpr MwsfdInitSfdPrm kKitParam = {59.94f, 1, 1, 0};
constexpr uint32_t kTextureCommon = 0x40000;  // the header's resource type: a texture

int32_t textures_alive;
// Width and height of the attract movie's last picture on its texture; 0 before the first.
int32_t shown_w, shown_h;
std::vector<std::string> movie_calls;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  if (movie_calls.size() >= sound::kRecordMax) return;
  char line[96];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  movie_calls.push_back(line);
}

bool ValidNumber(int32_t n) { return n >= 0 && n < kMovies; }

void ClearMovie(MOVIE* mv) {
  std::memset(mv, 0, sizeof *mv);
}

// ---- 3. the per-frame step and the textures ----------------------------------------------------

void TextureSize(const MOVIE* mv, int32_t* w, int32_t* h) {
  if (mv->flags & kMovieEffect) {
    const int32_t n = ValidNumber(mv->number) ? mv->number : 0;
    *w = movie_size_fx[n].width;
    *h = movie_size_fx[n].height;
  } else {
    *w = kMovieBufW;
    *h = kMovieBufH;
  }
}

// One texture a start: nearest filtering, clamped, no picture yet. It starts out transparent, so
// the part of it no frame covers draws nothing (the sprite pass drops texels of alpha 0).
void CreateTexture(MOVIE* mv) {
  int32_t w, h;
  TextureSize(mv, &w, &h);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  std::memset(movie_buffer, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (mv->flags & kMovieEffect)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, movie_buffer);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, movie_buffer);
  std::memset(&mv->header, 0, sizeof mv->header);
  mv->header.Common = kTextureCommon;
  mv->header.Lock = name;
  mv->texture = &mv->header;
  if (!(mv->flags & kMovieEffect)) shown_w = shown_h = 0;
  ++textures_alive;
}

void DeleteTexture(MOVIE* mv) {
  GLuint name = mv->header.Lock;
  if (name) glDeleteTextures(1, &name);
  mv->header.Lock = 0;
  --textures_alive;
}

// The frame into the shared buffer and onto the texture: the effect movie's texture size (or the
// frame's own), never more of the frame than the texture holds. The kit gives the rows bottom
// first and the picture's top goes to the texture's top row, where the sprites take v = 1.
void Upload(MOVIE* mv) {
  const MwsfdFrmObj& f = mv->frame;
  int32_t tw, th;
  TextureSize(mv, &tw, &th);
  const int32_t rows = (mv->flags & kMovieEffect) ? th : f.height;
  const int32_t w = std::min(f.width, tw), h = std::min({rows, f.height, th});
  if (w <= 0 || h <= 0 || static_cast<int64_t>(f.width) * rows > int64_t{kMovieBufW} * kMovieBufH) return;
  mwPlyFxSetOutBufPitchHeight(mv->mwply, f.width * 4, h);
  mwPlyFxCnvFrmRgba8888(mv->mwply, &mv->frame, movie_buffer);
  glBindTexture(GL_TEXTURE_2D, mv->header.Lock);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, f.width);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, th - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, movie_buffer);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!(mv->flags & kMovieEffect)) shown_w = w, shown_h = h;
}

void Quit(MOVIE* mv) {
  mwPlyStop(mv->mwply);
  if (mv->texture) {
    if (mv->flags & kMovieTexOwned) {
      DeleteTexture(mv);
      mv->flags &= ~kMovieTexOwned;
    }
    mv->texture = nullptr;
  }
  mv->stat = 0;
  // The effect movie stays one: its next start makes a texture of its own size again.
  mv->flags &= kMovieKit | kMovieEffect;
}

void Start(MOVIE* mv, int32_t number, bool loop) {
  mv->flags |= kMovieActive | kMovieStart;
  // The loop request is its own bit: a start without one plays once whatever came before.
  if (loop)
    mv->flags |= kMovieLoop;
  else
    mv->flags &= ~kMovieLoop;
  mv->number = number;
  mv->priority = 0.0f;
}

}  // namespace

void MovieCtrlSub(MOVIE* mv, const char* const* file_list) {
  if (!mv) return;
  if (!mv->mwply) {
    std::printf("MovieCtrlSub: mv->mwply == NULL \n");
    return;
  }
  if (!(mv->flags & kMovieActive)) return;
  if (mv->flags & kMovieStart) {
    const char* name = ValidNumber(mv->number) ? file_list[mv->number] : nullptr;
    if (mv->flags & kMovieLoop) {
      mv->flags &= ~kMovieLoop;
      mwPlyStartFnameLp(mv->mwply, name);
    } else {
      mwPlyStartFname(mv->mwply, name);
    }
    mwPlyPause(mv->mwply, 0);
    if (!(mv->flags & kMovieTexture)) {
      CreateTexture(mv);
      mv->flags |= kMovieTexOwned;
    }
    mv->flags &= ~kMovieStart;
    mv->flags |= kMovieTexture;
  }
  mv->stat = mwPlyGetStat(mv->mwply);
  if (mv->stat == MWE_PLY_STAT_PLAYEND) {
    mv->flags &= ~kMovieActive;
    return;
  }
  mwPlyGetCurFrm(mv->mwply, &mv->frame);
  if (mv->frame.bufadr && mv->stat == MWE_PLY_STAT_PLAYING && mv->texture) Upload(mv);
  mwPlyRelCurFrm(mv->mwply, &mv->frame);
  int32_t count = 0, unit = 1;
  mwPlyGetTime(mv->mwply, &count, &unit);
  mv->time = unit > 0 ? static_cast<float>(count) / static_cast<float>(unit) : 0.0f;
}

int32_t GetMovieDecFrameSub(const MOVIE* mv) { return mv ? mv->frame.fno : 0; }

// ---- 2. start-up and shutdown -------------------------------------------------------------------

void InitSofdec() {
  ClearMovie(&movie);
  movie.flags = kMovieKit;
  mwPlyInitSfdFx(&kKitParam);
  movie_play_mode = 0;
}

void FinishSofdec() {
  if (movie_play_mode == 1) {
    mwPlyDestroy(movie.mwply);
    movie.mwply = nullptr;
  } else if (movie_play_mode == 2) {
    if (MOVIE* mv = sound::EffectMovie()) {
      mwPlyDestroy(mv->mwply);
      mv->mwply = nullptr;
    }
  }
  mwPlyFinishSfdFx();
}

// ---- 4. the attract movie -----------------------------------------------------------------------

namespace {

// Creates the player of a creation record with its work block from heap 0; false when either fails
// (the task then has no player, and says so each frame).
bool CreatePlayer(MOVIE* mv, MwsfdCrePrm prm) {
  const int32_t size = mwPlyCalcWorkCprmSfd(&prm);
  hmmAlloc(HMM_MAIN, &mv->work, size);
  if (!mv->work) return false;
  hmmLockH(mv->work);
  prm.work = *mv->work;
  prm.wksize = size;
  mv->mwply = mwPlyCreateSofdec(&prm);
  return mv->mwply != nullptr;
}

void DestroyPlayer(MOVIE* mv) {
  mwPlyDestroy(mv->mwply);
  mv->mwply = nullptr;
  if (mv->work) hmmFreeH(&mv->work);
  mv->work = nullptr;
}

}  // namespace

void EvMovie_Init(void*) {
  movie_play_mode = 1;
  CreatePlayer(&movie, MwsfdCrePrm{1, 12000000, 800, 480, 3, 1, nullptr, 0, 0, 0});
}

void EvMovie_Ctrl(void*) { MovieCtrlSub(&movie, movie_filename); }

void EvMovie_Disp(void*) {
  if (!(movie.flags & kMovieActive) || movie.no_sprite || !movie.texture || movie.stat != MWE_PLY_STAT_PLAYING)
    return;
  // The whole texture from the design screen's top-left corner, a texel a pixel across and the
  // vertical scale down: a 640 x 448 picture fills the 640 x 480 screen.
  tagSPRARGS a;
  init_sprargs(&a);
  poly_sprargs(&a, movie.texture);
  _D3DSURFACE_DESC d{};
  movie.texture->GetLevelDesc(0, &d);
  a.scale_x = static_cast<float>(kMovieBufW) / static_cast<float>(std::max(1u, d.Width));
  a.scale_y = static_cast<float>(kMovieBufH) / static_cast<float>(std::max(1u, d.Height)) * kMovieScaleY;
  put_sprite_ex(&a, movie.priority);
}

void EvMovie_Dest(void*) {
  DestroyPlayer(&movie);
  movie_play_mode = 0;
}

void StartMovie(int32_t number, int32_t no_sprite) {
  Record("StartMovie %d %d", number, no_sprite);
  Start(&movie, number, false);
  movie.no_sprite = no_sprite;
}

void StartMovieLoop(int32_t number, int32_t no_sprite) {
  Record("StartMovieLoop %d %d", number, no_sprite);
  Start(&movie, number, true);
  movie.no_sprite = no_sprite;
}

int32_t CheckMovie() { return movie.stat >= 0 && movie.stat <= MWE_PLY_STAT_PLAYING ? 1 : 0; }

void PauseMovie(int32_t on) {
  Record("PauseMovie %d", on);
  mwPlyPause(movie.mwply, on);
}

void QuitMovie() {
  Record("QuitMovie");
  Quit(&movie);
}

D3DTexture* GetMovieTexture() { return movie.stat == MWE_PLY_STAT_PLAYING ? movie.texture : nullptr; }

void GetMovieExtent(float* u, float* v) {
  *u = shown_w > 0 ? static_cast<float>(shown_w) / kMovieBufW : 1.0f;
  *v = shown_h > 0 ? static_cast<float>(shown_h) / kMovieBufH : 1.0f;
}

void SetMoviePriority(float priority) { movie.priority = priority; }

void SetMovieVolume(float v) { mwPlySetOutVol(movie.mwply, static_cast<int32_t>((1.0f - v) * -960.0f)); }

void SetMovieAudioSw(int32_t on) { mwPlySetAudioSw(movie.mwply, on); }

int32_t GetMovieDecFrame() { return GetMovieDecFrameSub(&movie); }

// ---- 5. the effect movie ------------------------------------------------------------------------

namespace {

EfctMovieWork* EffectWork() {
  if (CheckEventOpen(EV_EFCT_MOV) != 2) return nullptr;
  if (GetEventWorkSize(EV_EFCT_MOV) < sizeof(EfctMovieWork)) return nullptr;
  return static_cast<EfctMovieWork*>(GetEventWork(EV_EFCT_MOV));
}

}  // namespace

void EfctMovie_Init(void*) {
  auto* w = static_cast<EfctMovieWork*>(MallocNowEventWork(kEfctMovieWorkBytes, HMM_CS));
  movie_play_mode = 2;
  if (!w) return;
  std::memset(w, 0, kEfctMovieWorkBytes);
  CreatePlayer(&w->mv, MwsfdCrePrm{1, 6000000, 320, 352, 2, 1, nullptr, 0, 33, 0});
  w->mv.flags = kMovieEffect;
}

// The task's own work, as the event system hands it over (null when its block could not be had).
EfctMovieWork* TaskWork(void* work) {
  return GetEventWorkSize(EV_EFCT_MOV) >= sizeof(EfctMovieWork) ? static_cast<EfctMovieWork*>(work) : nullptr;
}

void EfctMovie_Ctrl(void* work) {
  if (EfctMovieWork* w = TaskWork(work)) MovieCtrlSub(&w->mv, movie_filename_fx);
}

void EfctMovie_Disp(void* work) {
  EfctMovieWork* w = TaskWork(work);
  if (!w) return;
  const MOVIE& mv = w->mv;
  if (!(mv.flags & kMovieActive) || !mv.texture || mv.stat != MWE_PLY_STAT_PLAYING) return;
  // The point on the road, then through the game camera onto the design screen.
  const _D3DMATRIX* road = GetAreaDispMatrix(w->road == 1 ? 1 : 0);
  const _D3DVECTOR3 local = {w->position[0], w->position[1], w->position[2]};
  _D3DVECTOR3 world = local, screen{};
  if (road) {
    mxPushLoadMatrix(road);
    mxCalcPoint(&world, &local);
    mxPopMatrix();
  }
  const float d = evwork_camera.proj_scale;
  mxPushLoadMatrix(&evwork_camera.view);
  Calc3D2D(d, &world, &screen);
  mxPopMatrix();
  const float s = std::fabs(screen.z) < 1.1920929e-7f ? 0.0f : d * w->size / -screen.z / 32.0f;
  tagSPRARGS2 q;
  q.texture = mv.texture;
  q.attr = 0x45;  // source alpha, one minus source alpha
  const float hw = w->width * 0.5f, hh = w->height * 0.5f;
  // Top left, bottom left, top right, bottom right about the centre; the picture's top at v = 1.
  const float pos[4][3] = {{-hw, -hh, 0}, {-hw, hh, 0}, {hw, -hh, 0}, {hw, hh, 0}};
  const float uv[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  std::memcpy(q.pos, pos, sizeof pos);
  std::memcpy(q.uv, uv, sizeof uv);
  const float c = std::cos(w->angle) * s, sn = std::sin(w->angle) * s;
  std::memset(&q.matrix, 0, sizeof q.matrix);
  q.matrix._11 = c;
  q.matrix._12 = sn;
  q.matrix._21 = -sn;
  q.matrix._22 = c;
  q.matrix._33 = 1.0f;
  q.matrix._41 = 320.0f + screen.x;
  q.matrix._42 = 240.0f - screen.y;
  q.matrix._44 = 1.0f;
  put_sprite_ex2(&q, w->priority);
}

void EfctMovie_Dest(void* work) {
  if (EfctMovieWork* w = TaskWork(work)) {
    // The record goes with the block: a texture left by a missing quit would be lost for good.
    if (w->mv.texture) Quit(&w->mv);
    DestroyPlayer(&w->mv);
  }
  movie_play_mode = 0;
  FreeNowEventWork();
}

void EfctMovieSetDispParam(const float* position, float width, float height, float size, float angle,
                           int32_t coli_type) {
  EfctMovieWork* w = EffectWork();
  if (!w || !position) return;
  std::memcpy(w->position, position, sizeof w->position);
  w->width = width;
  w->height = height;
  w->size = size;
  w->angle = angle;
  w->road = coli_type;
}

void EfctMovieStartMovie(int32_t number, int32_t loop) {
  Record("EfctMovieStartMovie %d %d", number, loop);
  if (EfctMovieWork* w = EffectWork()) {
    Start(&w->mv, number, loop != 0);
    w->priority = 0.0f;
  }
}

void EfctMovieQuitMovie() {
  Record("EfctMovieQuitMovie");
  if (EfctMovieWork* w = EffectWork()) Quit(&w->mv);
}

void EfctMoviePauseMovie(int32_t on) {
  Record("EfctMoviePauseMovie %d", on);
  if (EfctMovieWork* w = EffectWork()) mwPlyPause(w->mv.mwply, on);
}

int32_t EfctMovieIsOpened() {
  const EfctMovieWork* w = EffectWork();
  return w && (w->mv.flags & kMovieActive) ? 1 : 0;
}

int32_t EfctMovieGetDecFrame() {
  const EfctMovieWork* w = EffectWork();
  return w ? GetMovieDecFrameSub(&w->mv) : -1;
}

// ---- 6. PC build --------------------------------------------------------------------------------

namespace sound {

const std::vector<std::string>& MovieCalls() { return movie_calls; }
size_t MovieCallCount(const std::string& line) {
  size_t n = 0;
  for (const std::string& l : movie_calls) n += l == line;
  return n;
}
void ClearMovieCalls() { movie_calls.clear(); }
int32_t MovieTextureCount() { return textures_alive; }
MOVIE* EffectMovie() {
  EfctMovieWork* w = EffectWork();
  return w ? &w->mv : nullptr;
}

}  // namespace sound

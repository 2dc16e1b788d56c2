// Placeholder for the car, crowd and ambient sounds and the movies: the car sounds stay silent,
// no movie runs.
#include "sound/sound.h"

#include "pending/pending_test.h"

void InitCarSoundWork() {}
void PlayCarSound() {}
void PlayEnvironmentSound() {}
void PlayCheer() {}

void InitSofdec() {}
void FinishSofdec() {}
void QuitMovie() { pending::LogCall("QuitMovie"); }
void StartMovieLoop(int32_t movie, int32_t sound_on) {
  pending::LogCall("StartMovieLoop %d %d", movie, sound_on);
}
void EfctMovieStartMovie(int32_t movie, int32_t flag) {
  pending::LogCall("EfctMovieStartMovie %d %d", movie, flag);
}
void EfctMovieSetDispParam(const float*, float, float, float, float, int32_t) {}
void EfctMoviePauseMovie(int32_t flag) { pending::LogCall("EfctMoviePauseMovie %d", flag); }
void EfctMovieQuitMovie() { pending::LogCall("EfctMovieQuitMovie"); }
int32_t EfctMovieGetDecFrame() { return pending::Settings().movie_dec_frame; }
D3DTexture* GetMovieTexture() { return pending::Settings().movie_texture; }

void EvMovie_Init(void*) {}
void EvMovie_Ctrl(void*) {}
void EvMovie_Disp(void*) {}
void EvMovie_Dest(void*) {}
void EfctMovie_Init(void*) {}
void EfctMovie_Ctrl(void*) {}
void EfctMovie_Disp(void*) {}
void EfctMovie_Dest(void*) {}

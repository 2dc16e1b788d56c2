// Placeholder for the sound-and-movies subsystem: sound reports ready, packs load at once, nothing
// plays.
#include "sound/sound.h"

#include "core/event.h"
#include "pending/pending_test.h"

void InitSound() {}
void FinishSound() {}
void SoundControl() {}
void SoundIdle() {}
int32_t IsSoundReady() { return pending::Settings().sound_ready; }
void InitLoadSoundPack() {}
int32_t LoadSoundPack(int32_t) { return 0; }
void adxPlay(int32_t stream, int32_t music, int32_t loop) {
  pending::LogCall("adxPlay %d %d %d", stream, music, loop);
}
void adxStop(int32_t stream) { pending::LogCall("adxStop %d", stream); }
void adxStopAll() { pending::LogCall("adxStopAll"); }
void adxSetVolume(int32_t, float, int32_t) {}
float adxGetDefaultVolume(int32_t) { return 1.0f; }
float GetSoftwareVolumeBGM(int32_t) { return 0.9f; }

void SetSndQueue(uint32_t code) { pending::RecordQueuedSound(code); }
void PrjSndRequest(uint32_t code) { pending::LogCall("PrjSndRequest 0x%x", code); }
void ClearAllSound() {}
void PauseSound() {
  ClearAllSound();
  EventSuspend(EV_SOUND, 1);
}
void ResumeSound() { EventResume(EV_SOUND, 1); }

void InitSofdec() {}
void FinishSofdec() {}
void QuitMovie() { pending::LogCall("QuitMovie"); }
void StartMovieLoop(int32_t movie, int32_t sound_on) {
  pending::LogCall("StartMovieLoop %d %d", movie, sound_on);
}
void EfctMovieStartMovie(int32_t, int32_t) {}
void EfctMovieSetDispParam(const float*, float, float, float, float, int32_t) {}
void EfctMoviePauseMovie(int32_t) {}
void EfctMovieQuitMovie() {}
int32_t EfctMovieGetDecFrame() { return -1; }
D3DTexture* GetMovieTexture() { return pending::Settings().movie_texture; }

void Sound_Init(void*) {}
void Sound_Ctrl(void*) {}
void Sound_Disp(void*) {}
void Sound_Dest(void*) {}
void EvMovie_Init(void*) {}
void EvMovie_Ctrl(void*) {}
void EvMovie_Disp(void*) {}
void EvMovie_Dest(void*) {}
void EfctMovie_Init(void*) {}
void EfctMovie_Ctrl(void*) {}
void EfctMovie_Disp(void*) {}
void EfctMovie_Dest(void*) {}

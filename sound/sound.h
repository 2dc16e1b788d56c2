// Sound and movies: the sound system, music streams, sound effects and movies.
//
// Sections:
//   1. sound system and music
//   2. sound effects (code: cue in bits 0-15, pack in bits 16-23)
//   3. movies
//   4. behaviours
#pragma once

#include <cstdint>

struct D3DTexture;

// ---------------------------------------------------------------------------------------------
// 1. Sound system and music
// ---------------------------------------------------------------------------------------------

void InitSound();
void FinishSound();
void SoundControl();
void SoundIdle();
int32_t IsSoundReady();
void InitLoadSoundPack();
int32_t LoadSoundPack(int32_t pack);  // non-zero while loading
void adxPlay(int32_t stream, int32_t music, int32_t loop);
void adxStop(int32_t stream);
void adxStopAll();
void adxSetVolume(int32_t stream, float volume, int32_t fade_frames);
float adxGetDefaultVolume(int32_t stream);
float GetSoftwareVolumeBGM(int32_t music);

// ---------------------------------------------------------------------------------------------
// 2. Sound effects
// ---------------------------------------------------------------------------------------------

void SetSndQueue(uint32_t code);
void PrjSndRequest(uint32_t code);
void ClearAllSound();
void PauseSound();
void ResumeSound();

// ---------------------------------------------------------------------------------------------
// 3. Movies
// ---------------------------------------------------------------------------------------------

void InitSofdec();
void FinishSofdec();
void QuitMovie();
void StartMovieLoop(int32_t movie, int32_t sound_on);
void EfctMovieStartMovie(int32_t movie, int32_t flag);
void EfctMovieSetDispParam(const float* position, float a, float b, float c, float d,
                           int32_t coli_type);
void EfctMoviePauseMovie(int32_t flag);
void EfctMovieQuitMovie();
int32_t EfctMovieGetDecFrame();
D3DTexture* GetMovieTexture();

// ---------------------------------------------------------------------------------------------
// 4. Behaviours
// ---------------------------------------------------------------------------------------------

void Sound_Init(void* work);
void Sound_Ctrl(void* work);
void Sound_Disp(void* work);
void Sound_Dest(void* work);
void EvMovie_Init(void* work);
void EvMovie_Ctrl(void* work);
void EvMovie_Disp(void* work);
void EvMovie_Dest(void* work);
void EfctMovie_Init(void* work);
void EfctMovie_Ctrl(void* work);
void EfctMovie_Disp(void* work);
void EfctMovie_Dest(void* work);

// Sound and movies: the sound system, music streams, sound effects and movies.
//
// Sections:
//   1. sound system and music
//   2. sound effects (code: cue in bits 0-15, pack in bits 16-23)
//   3. interactive-sound channels and volume levels
//   4. car, crowd and ambient sound
//   5. movies
//   6. behaviours
//   7. PC build: what tests read and steer
//
// The nine cue-sheet packs load one after another in the SYSTEM mode through the file loader.
// Effects are queued with SetSndQueue (served by the sound task, slot 383, six a frame) or played
// at once with PrjSndRequest; the eleven interactive channels take cue, pan, control, pitch and
// volume changes through SetIcsQueue (sixteen a frame). Example, a loop and its stop:
//   SetSndQueue(0x0101007A);   // pack 1 cue 0x7A, looping: remembered
//   SetSndQueue(0x0201007B);   // stop request: stops the loop whose code is one below
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/mwply.h"
#include "render/xstBrg.h"

struct CriAuPlayerObj;

// ---------------------------------------------------------------------------------------------
// 1. Sound system and music
// ---------------------------------------------------------------------------------------------

// Packs by SOUND_PACK_CODE.
constexpr int32_t kSoundPacks = 9;
extern const char* const sound_pack_name[kSoundPacks];

// 1 when the audio kit started; 0 (sound not ready, the SYSTEM mode raises error 1) when its heap
// could not be made or the kit failed to start.
int32_t InitSound();
void FinishSound();
void SoundControl();
void SoundIdle();
int32_t IsSoundReady();
void InitLoadSoundPack();
// 1 while the pack is loading; 0 once it is loaded, when there is nothing to do, or when the pack
// could not be loaded (one line names its file; it is not tried again and counts as not loaded).
int32_t LoadSoundPack(int32_t pack);
int32_t SoundLoadCheck(int32_t pack);  // 1 when loaded
void SoundClose();
void SoundOpen(int32_t pack);
float GetSoftwareVolumeBGM(int32_t music);

// Music: three streams on two stream players (streams 1 and 2 share slot 1, so starting one stops
// the other), files by their index in adx_file_list. SoundControl, before game_main each frame,
// restarts looping files at their end, stops ended ones and steps the fades. A stream above 2 or a
// file outside the list does nothing and answers 0. Example, the title screen's pair:
//   adxPlay(1, 18, 0); adxSetVolume(1, GetSoftwareVolumeBGM(18), 0);   // the jingle, once
//   adxPlay(0, 1, 1);  adxSetVolume(0, GetSoftwareVolumeBGM(1), 0);    // track 1, looped
//   adxSetVolume(0, 0, 60);                                            // a one-second fade out
using tagStreamID = int32_t;
using tagAdxFileIndex = int32_t;
constexpr int32_t kAdxStreams = 3;
constexpr int32_t kAdxSlots = 3;
constexpr int32_t kAdxFiles = 39;
constexpr int32_t kAdxWorkBytes = 252388;

struct AdxStreamManage {
  int32_t slot;
  float default_volume;
};
struct ADXT_OBJ;
struct AdxStreamSlot {
  const char* name;  // null: none
  int32_t playing;
  int32_t loop;
  float volume;      // current, 0 to 1
  float target;
  int32_t fade;      // frames left
  ADXT_OBJ* handle;
  uint8_t work[kAdxWorkBytes];
};
extern const AdxStreamManage stream_manage[kAdxStreams];
extern AdxStreamSlot stream_info[kAdxSlots];
extern const char* const adx_file_list[kAdxFiles];

void adxInit();
void adxFinish();
int32_t adxPlay(tagStreamID stream, tagAdxFileIndex file, int32_t loop);
int32_t adxStop(tagStreamID stream);
void adxStopAll();
int32_t adxSetVolume(tagStreamID stream, float volume, int32_t fade_frames);
float adxGetVolume(tagStreamID stream);
float adxGetDefaultVolume(tagStreamID stream);
void adxPauseAll();
void adxReplayAll();
int32_t adxPause(tagStreamID stream);
int32_t adxReplay(tagStreamID stream);
int32_t adxCheckPlay(tagStreamID stream);
int32_t adxCheckSafety();
void adxControl();
// The stream player's output level for a volume (0 to 1), and a level read back as a volume.
int32_t AdxVolumeToLevel(float volume);
float AdxLevelToVolume(int32_t level);

// ---------------------------------------------------------------------------------------------
// 2. Sound effects
// ---------------------------------------------------------------------------------------------

void SetSndQueue(uint32_t code);
void FlushSndQueue();
void PrjSndRequest(uint32_t code);
void SoundPlay(uint32_t code);
void ClearAllSound();
void PauseSound();
void ResumeSound();
void SetSoftwareVolumeSE(float factor);

// ---------------------------------------------------------------------------------------------
// 3. Interactive-sound channels and volume levels
// ---------------------------------------------------------------------------------------------

constexpr int32_t kIcsChannels = 11;
// Parameters of a channel.
enum : int32_t { ICS_CUE = 0, ICS_PAN = 1, ICS_CONTROL = 2, ICS_PITCH = 3, ICS_VOLUME = 4 };
constexpr int32_t kIcsUnset = 0x7FFF;

extern const uint32_t default_ics_ch_code[kIcsChannels];
// Levels: music, engine, skid, other cars, wall, other channels, effects.
constexpr int kSoundLevels = 7;
extern const float default_soft_volume[kSoundLevels];
extern const float soft_volume_tbl[3][kSoundLevels];
extern const float bgm_soft_volume_tbl[14];

void SetIcsQueue(int32_t channel, int32_t parameter, int32_t value);
void FlushIcsQueue();
float GetSoftwareVolumeICS(int32_t channel, int32_t value);
void TestSoftwareVolume(int32_t unused, int32_t file, int32_t on);
void TestSoftwareVolumeEnd();

// ---------------------------------------------------------------------------------------------
// 4. Car, crowd and ambient sound
// ---------------------------------------------------------------------------------------------

// The sound task's calls; the records, tables and steps are in sound/car_sound.h.
void InitCarSoundWork();
void PlayCarSound();
void PlayEnvironmentSound();
void PlayCheer();

// ---------------------------------------------------------------------------------------------
// 5. Movies
// ---------------------------------------------------------------------------------------------

// Two players, never at the same time: the attract movie (slot 2 "MOVIE", behaviour 30), drawn full
// screen or handed to the title's animations as a texture, and the effect movie (slot 359
// "EFCT_MOV", behaviour 35), a small movie at a 3D point of the course during a goal rendition.
// A start takes effect at the task's next Ctrl; a quit stops the movie and deletes the texture its
// start made. Example, the title's looping movie used as a texture only:
//   EventOpen(EV_MOVIE, 30);
//   StartMovieLoop(1, 1);            // movie 1, no full-screen sprite
//   D3DTexture* t = GetMovieTexture();   // null until the movie plays
//   QuitMovie();

// MOVIE flags.
enum : uint32_t {
  kMovieKit = 0x01,       // the movie kit is set up (a quit keeps it, and the effect mark)
  kMovieActive = 0x02,    // updated and drawn
  kMovieStart = 0x04,     // start requested
  kMovieTexture = 0x08,   // texture created
  kMovieTexOwned = 0x10,  // the texture was made by a start of this movie: a quit deletes it
  kMovieLoop = 0x20,      // loop requested
  kMovieEffect = 0x40,    // effect movie: texture of movie_size_fx, uploaded as RGBA bytes
};

struct MOVIE {
  uint32_t flags;
  int32_t number;         // index into the file list
  MWPLY_OBJ* mwply;       // kit player
  float time;             // playing time, seconds
  int32_t stat;           // mwPlyGetStat: 2 playing, 3 ended
  MwsfdFrmObj frame;      // the current frame (bufadr null: none)
  D3DTexture* texture;    // null while no texture exists
  D3DTexture header;      // lock word: the OpenGL texture name; size fields cleared
  int32_t no_sprite;      // 1: the attract movie is not drawn full screen
  float priority;
  void** work;            // the player's work block (handle heap)
};

constexpr int32_t kMovies = 3;
extern const char* const movie_filename[kMovies];
extern const char* const movie_filename_fx[kMovies];
struct MovieSizeFx {
  int32_t width, height;
};
extern const MovieSizeFx movie_size_fx[kMovies];
// 0 none, 1 attract, 2 effect.
extern int32_t movie_play_mode;
// The attract movie.
extern MOVIE movie;
// The static buffer every converted frame goes into.
constexpr int32_t kMovieBufW = 800, kMovieBufH = 480;
// The full-screen draw's vertical scale: a 448-row movie fills 480 rows.
constexpr float kMovieScaleY = 1.0714285f;

// The effect movie task's work (in a 240-byte block of heap 1).
struct EfctMovieWork {
  float position[3];
  float width, height;
  float size;     // size factor
  float angle;    // radians
  int32_t road;   // LoadColiType: 0 course, 1 branch
  MOVIE mv;
  float priority;
  void** block;   // the work block's handle
};
constexpr uint32_t kEfctMovieWorkBytes = 240;
static_assert(sizeof(EfctMovieWork) <= kEfctMovieWorkBytes, "the effect movie's work fits its block");

void InitSofdec();
void FinishSofdec();
void StartMovie(int32_t number, int32_t no_sprite);
void StartMovieLoop(int32_t number, int32_t no_sprite);
// 1 while the player is before the end (status 0, 1 or 2), 0 at or after it or on an error.
int32_t CheckMovie();
void PauseMovie(int32_t on);
void QuitMovie();
D3DTexture* GetMovieTexture();
// The share of the attract movie's texture (800 x 480) that its pictures cover, across and down
// from the top-left corner: a smaller movie fills only that corner, and a quad drawn with these as
// its far texture coordinates shows the whole picture and nothing beside it. 1 and 1 before the
// first picture.
void GetMovieExtent(float* u, float* v);
void SetMoviePriority(float priority);
void SetMovieVolume(float volume);  // 1.0 full, 0.0 silent
void SetMovieAudioSw(int32_t on);
int32_t GetMovieDecFrame();
int32_t GetMovieDecFrameSub(const MOVIE* mv);
void MovieCtrlSub(MOVIE* mv, const char* const* file_list);

// The effect movie: each does nothing (or answers 0, or -1 for the frame) while slot 359 is not
// running.
void EfctMovieSetDispParam(const float* position, float width, float height, float size, float angle,
                           int32_t coli_type);
void EfctMovieStartMovie(int32_t number, int32_t loop);
void EfctMovieQuitMovie();
void EfctMoviePauseMovie(int32_t on);
int32_t EfctMovieIsOpened();
int32_t EfctMovieGetDecFrame();

// ---------------------------------------------------------------------------------------------
// 6. Behaviours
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

// ---------------------------------------------------------------------------------------------
// 7. PC build: what tests read and steer
// ---------------------------------------------------------------------------------------------

namespace sound {

// Codes the effect queue accepted (after the escape), oldest first; the record keeps its first
// kRecordMax codes.
constexpr size_t kRecordMax = 4096;
const std::vector<uint32_t>& QueuedCodes();
// Codes played at once with PrjSndRequest (after the escape), oldest first.
const std::vector<uint32_t>& RequestedCodes();
// Empties the codes' records and the music calls' (below).
void ClearRecords();

// The seven levels in force, the effect volume factor, and a channel's cached parameter.
const float* Levels();
float EffectFactor();
int32_t IcsCached(int32_t channel, int32_t parameter);
float IcsCachedVolume(int32_t channel);
// Codes waiting in the effect queue, changes waiting in the channel queue.
int32_t SndQueueLength();
int32_t IcsQueueLength();
// The kit player of effect slot 0-31 or channel 0-10 (null before its first use).
CriAuPlayerObj* EffectPlayer(int32_t slot);
CriAuPlayerObj* ChannelPlayer(int32_t channel);
// The pack's loaded flag, and whether its load failed.
bool PackLoaded(int32_t pack);
bool PackFailed(int32_t pack);

// The music calls made, oldest first, one line each as "adxPlay 1 18 0", "adxStop 0",
// "adxStopAll", "adxSetVolume 0 0.650 60", "adxPauseAll", "adxReplayAll" (the volume as asked,
// before clamping; calls that do nothing are recorded too). The record keeps its first kRecordMax
// lines and is emptied by ClearRecords.
const std::vector<std::string>& MusicCalls();
bool MusicCalled(const std::string& line);
size_t MusicCallCount(const std::string& line);
void ClearMusicCalls();

// The movie calls made, oldest first, one line each as "StartMovie 0 0", "StartMovieLoop 1 1",
// "QuitMovie", "PauseMovie 1", "EfctMovieStartMovie 1 1", "EfctMoviePauseMovie 1",
// "EfctMovieQuitMovie" (calls that do nothing are recorded too); emptied by ClearRecords.
const std::vector<std::string>& MovieCalls();
size_t MovieCallCount(const std::string& line);
void ClearMovieCalls();
// The movie textures in existence (leak checks).
int32_t MovieTextureCount();
// The effect movie's record (null while slot 359 is not running).
MOVIE* EffectMovie();

}  // namespace sound

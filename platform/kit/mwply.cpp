// The kit's movie player (platform/kit/mwply.h).
//
//  1. players and the kit's state
//  2. the decoder: input, demuxer, picture and sound decoders
//  3. the service (main thread) and the decoding thread
//  4. the mixer's share
//  5. calls
//  6. PC build
//
// Threads: the decoding thread and the main thread share a player under its mutex; the decoding
// thread fills the player's frame pool and sound queue, the main thread's service moves the clock
// on and takes frames from the pool, the mixer takes the sound. Only the main thread opens and
// closes files and writes the kit's messages: a decoding failure is left for the next service.
#include "platform/kit/mwply.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/adxt.h"
#include "platform/kit/cri_internal.h"
#include "platform/kit/kit_input.h"

#ifdef RACER_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#endif

// ---- 1. players and the kit's state ------------------------------------------------------------

namespace {

constexpr int64_t kSector = ADXF_SECTOR_SIZE;
constexpr int32_t kMinSectors = 16;
// The clock counts 1/600000 s: a 1/60 s service is a whole number of them.
constexpr int64_t kClockRate = 600000;
constexpr int64_t kServiceTicks = kClockRate / 60;
// mwPlyGetTime's unit.
constexpr int32_t kTimeUnit = 6000;
constexpr int kIoBytes = 32768;
// Sound decoded ahead beyond this is dropped (a movie whose sound nobody mixes).
constexpr size_t kMaxSoundFrames = 2 * kitau::kOutputRate;
// Sound is decoded this far ahead of the mixer (picture packets wait for their turn meanwhile), at
// most this many picture packets ahead.
constexpr int64_t kSoundAhead = kitau::kOutputRate / 2;
constexpr size_t kMaxPending = 256;
// The program stream's end code: a whole file ends with it.
constexpr uint32_t kEndCode = 0x000001B9;

struct Decoder;

}  // namespace

struct MWPLY_OBJ {
  int32_t number = 0;
  MwsfdCrePrm prm{};
  int32_t pool_max = 2;
  std::mutex mu;  // everything below, between the main thread and the decoding thread
  int32_t stat = MWE_PLY_STAT_STOP;
  bool loop = false;
  bool paused = false;
  int32_t level = 0;
  bool audio_on = true;
  std::string name;
  kitin::Input in;
  Decoder* dec = nullptr;
  std::string why;  // a decoding failure the service has not told yet
  // Frames shown: the current one (held between mwPlyGetCurFrm and mwPlyRelCurFrm), how many this
  // pass has shown and how many earlier passes did.
  void* cur = nullptr;  // AVFrame*
  int32_t cur_fno = 0;
  bool held = false;
  int32_t pass_shown = 0;
  int32_t fno_base = 0;
  int64_t clock = 0;
  std::chrono::steady_clock::time_point last;
  // Decoded 48 kHz stereo sound waiting for the mixer.
  std::vector<float> sound;
  size_t sound_head = 0;
  int64_t mixed = 0;
  float peak = 0;
  // The conversion.
  int32_t pitch = 0;
  int32_t out_height = 0;
  void* sws = nullptr;  // SwsContext*
  std::vector<uint8_t> cut;
};

namespace {

struct Kit {
  bool initialized = false;
  MwsfdInitSfdPrm param{};
  int32_t next_number = 0;
  std::mutex list_mu;  // the list, between the main thread and the decoding thread
  std::vector<MWPLY_OBJ*> players;
  std::thread server;
  std::condition_variable wake;
  bool stop = false;
};
Kit kit;
std::atomic<bool> fail_create{false};

bool Known(const MWPLY_OBJ* p) {
  return p && std::find(kit.players.begin(), kit.players.end(), p) != kit.players.end();
}

// Synchronous mode and the frame clock make a movie follow the services exactly: each is 1/60 s
// and decodes what it shows itself.
bool Inline() { return kitfs::SyncMode() || kitau::FrameClock(); }

int64_t SoundQueued(const MWPLY_OBJ* p) { return static_cast<int64_t>(p->sound.size() / 2 - p->sound_head); }

// ---- 2. the decoder ----------------------------------------------------------------------------

#ifdef RACER_HAVE_FFMPEG

struct Decoder {
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  int video_index = -1;
  int audio_index = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* swr = nullptr;
  // What the resampler was made for: a sound frame of another layout, format or rate gets a new one.
  AVChannelLayout swr_layout{};
  int swr_format = -1;
  int swr_rate = 0;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  bool demux_done = false;
  bool flushed = false;  // the picture decoder was told the stream ended
  bool video_done = false;
  std::deque<AVPacket*> pending;  // picture packets read ahead for the sound's sake
  std::deque<AVFrame*> pool;
  std::vector<float> conv;
  // The last four bytes read, and their value when the last non-zero byte came (the padding of the
  // last sector is zeros).
  uint32_t recent = 0;
  uint32_t tail = 0;
  AVRational rate{30, 1};
};

void FreeFrame(void** f) {
  AVFrame* frame = static_cast<AVFrame*>(*f);
  av_frame_free(&frame);
  *f = nullptr;
}

void CloseDecoder(MWPLY_OBJ* p) {
  Decoder* d = p->dec;
  if (!d) return;
  for (AVFrame* f : d->pool) av_frame_free(&f);
  for (AVPacket* k : d->pending) av_packet_free(&k);
  av_frame_free(&d->frame);
  av_packet_free(&d->pkt);
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swr_layout);
  avcodec_free_context(&d->video);
  avcodec_free_context(&d->audio);
  avformat_close_input(&d->fmt);  // a custom input stays ours to free
  if (d->io) av_freep(&d->io->buffer);
  avio_context_free(&d->io);
  delete d;
  p->dec = nullptr;
}

// libavformat's read callback: bytes out of the ring, waiting for the file system when it has none
// at hand (the decoding thread, or a service that decodes inline, may wait).
int MovieRead(void* opaque, uint8_t* buf, int size) {
  MWPLY_OBJ* p = static_cast<MWPLY_OBJ*>(opaque);
  while (kitin::Available(&p->in) == 0 && !kitin::AllIn(&p->in)) {
    const std::string why = kitin::Feed(&p->in, true, kIoBytes);
    if (!why.empty()) {
      if (p->why.empty()) p->why = why;
      return AVERROR(EIO);
    }
  }
  const int n = kitin::Take(&p->in, buf, size);
  Decoder* d = p->dec;
  for (int i = 0; i < n; ++i) {
    d->recent = (d->recent << 8) | buf[i];
    if (buf[i]) d->tail = d->recent;
  }
  return n > 0 ? n : AVERROR_EOF;
}

std::string OpenDecoder(MWPLY_OBJ* p) {
  Decoder* d = p->dec = new Decoder;
  auto* io_buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  d->io = io_buffer ? avio_alloc_context(io_buffer, kIoBytes, 0, p, MovieRead, nullptr, nullptr) : nullptr;
  if (!d->io) {
    av_free(io_buffer);
    return "no memory for the decoder";
  }
  d->fmt = avformat_alloc_context();
  const AVInputFormat* mpeg = av_find_input_format("mpeg");
  if (!d->fmt || !mpeg) return "FFmpeg has no program-stream demuxer";
  d->fmt->pb = d->io;
  d->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&d->fmt, nullptr, mpeg, nullptr) < 0) return p->why.empty() ? "not a movie" : p->why;
  d->pkt = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->pkt || !d->frame) return "no memory for the decoder";
  return "";
}

AVCodecContext* OpenCodec(const AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0)
    avcodec_free_context(&c);
  return c;
}

// Sound frames onto the mixer's queue as 48 kHz stereo. A stream may change its channels, sample
// format or rate between frames; the resampler is made again for each new kind, since one set up for
// two channels would read a second channel that a mono frame does not have.
void QueueSound(MWPLY_OBJ* p, const AVFrame* f) {
  Decoder* d = p->dec;
  if (d->swr && (av_channel_layout_compare(&d->swr_layout, &f->ch_layout) != 0 || d->swr_format != f->format ||
                 d->swr_rate != f->sample_rate))
    swr_free(&d->swr);
  if (!d->swr) {
    av_channel_layout_uninit(&d->swr_layout);
    if (av_channel_layout_copy(&d->swr_layout, &f->ch_layout) < 0) return;
    d->swr_format = f->format;
    d->swr_rate = f->sample_rate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made = swr_alloc_set_opts2(&d->swr, &stereo, AV_SAMPLE_FMT_FLT, kitau::kOutputRate, &d->swr_layout,
                                         static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    if (made < 0 || swr_init(d->swr) < 0) {
      swr_free(&d->swr);
      return;  // the picture goes on without its sound
    }
  }
  const int room = swr_get_out_samples(d->swr, f->nb_samples);
  if (room <= 0) return;
  d->conv.resize(static_cast<size_t>(room) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d->conv.data())};
  const int n = swr_convert(d->swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n <= 0) return;
  if (p->sound_head > 0 && p->sound_head * 2 >= p->sound.size() / 2) {
    p->sound.erase(p->sound.begin(), p->sound.begin() + static_cast<std::ptrdiff_t>(2 * p->sound_head));
    p->sound_head = 0;
  }
  p->sound.insert(p->sound.end(), d->conv.begin(), d->conv.begin() + 2 * n);
  if (SoundQueued(p) > static_cast<int64_t>(kMaxSoundFrames)) p->sound_head = p->sound.size() / 2 - kMaxSoundFrames;
}

void DecodeSound(MWPLY_OBJ* p, const AVPacket* pkt) {
  Decoder* d = p->dec;
  if (avcodec_send_packet(d->audio, pkt) < 0) return;  // a broken sound packet is skipped
  while (avcodec_receive_frame(d->audio, d->frame) == 0) {
    QueueSound(p, d->frame);
    av_frame_unref(d->frame);
  }
}

std::string Dims(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

// A packet's stream: the first picture stream and the first sound stream are played.
void Route(MWPLY_OBJ* p, const AVPacket* pkt) {
  Decoder* d = p->dec;
  if (pkt->stream_index < 0 || pkt->stream_index >= static_cast<int>(d->fmt->nb_streams)) return;
  const AVStream* st = d->fmt->streams[pkt->stream_index];
  const AVMediaType type = st->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_VIDEO && d->video_index < 0) {
    d->video_index = pkt->stream_index;
    d->video = OpenCodec(st);
    if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0) d->rate = st->r_frame_rate;
  }
  if (type == AVMEDIA_TYPE_AUDIO && d->audio_index < 0) {
    d->audio_index = pkt->stream_index;
    d->audio = OpenCodec(st);
  }
  if (pkt->stream_index == d->video_index && d->video) {
    if (AVPacket* k = av_packet_clone(pkt)) d->pending.push_back(k);
  } else if (pkt->stream_index == d->audio_index && d->audio) {
    DecodeSound(p, pkt);
  }
}

// Decodes until the pool holds its frames (and the sound is far enough ahead) or the pictures end;
// an empty string while all is well.
std::string DecodeAhead(MWPLY_OBJ* p) {
  if (!p->dec) {
    const std::string why = OpenDecoder(p);
    if (!why.empty()) return why;
  }
  Decoder* d = p->dec;
  const size_t pool_max = static_cast<size_t>(p->pool_max);
  for (;;) {
    if (d->video && !d->video_done && d->pool.size() < pool_max) {
      const int r = avcodec_receive_frame(d->video, d->frame);
      if (r == 0) {
        if (d->frame->width > p->prm.max_width || d->frame->height > p->prm.max_height)
          return "frames of " + Dims(d->frame->width, d->frame->height) + ", over the player's " +
                 Dims(p->prm.max_width, p->prm.max_height);
        if (d->video->framerate.num > 0 && d->video->framerate.den > 0) d->rate = d->video->framerate;
        AVFrame* f = av_frame_clone(d->frame);
        av_frame_unref(d->frame);
        if (!f) return "no memory for the decoder";
        d->pool.push_back(f);
        continue;
      }
      if (r == AVERROR_EOF) {
        d->video_done = true;
        continue;
      }
      if (r != AVERROR(EAGAIN)) return "broken picture data";
      if (!d->pending.empty()) {
        AVPacket* k = d->pending.front();
        d->pending.pop_front();
        avcodec_send_packet(d->video, k);  // a broken picture packet is skipped; the decoder resyncs
        av_packet_free(&k);
        continue;
      }
      if (d->demux_done && !d->flushed) {
        avcodec_send_packet(d->video, nullptr);
        d->flushed = true;
        continue;
      }
    }
    if (d->demux_done) {
      if (!d->video) d->video_done = true;
      break;
    }
    const bool want_pictures = !d->video_done && d->pool.size() < pool_max;
    const bool want_sound = d->audio && SoundQueued(p) < kSoundAhead && d->pending.size() < kMaxPending;
    if (!want_pictures && !want_sound) break;
    const int r = av_read_frame(d->fmt, d->pkt);
    if (!p->why.empty()) return p->why;
    if (r < 0) {
      if (r != AVERROR_EOF) return "broken movie data";
      d->demux_done = true;
      if (d->video_index < 0) return "not a movie (no picture stream)";
      if (d->tail != kEndCode) return "truncated (the stream has no end)";
      if (d->audio) DecodeSound(p, nullptr);
      continue;
    }
    Route(p, d->pkt);
    av_packet_unref(d->pkt);
    if (d->video_index >= 0 && !d->video) return "no decoder for its pictures";
  }
  return "";
}

bool PoolEmpty(const MWPLY_OBJ* p) { return !p->dec || p->dec->pool.empty(); }
bool PicturesDone(const MWPLY_OBJ* p) { return p->dec && p->dec->video_done && p->dec->pool.empty(); }
AVRational Rate(const MWPLY_OBJ* p) { return p->dec ? p->dec->rate : AVRational{30, 1}; }

// Whether frame `index` of this pass is due on the clock.
bool Due(const MWPLY_OBJ* p, int64_t index) {
  const AVRational r = Rate(p);
  return p->clock * r.num >= index * r.den * kClockRate;
}

// Moves the frames that are due from the pool to the screen (the latest of them stays).
void ShowDue(MWPLY_OBJ* p) {
  if (p->held) return;
  while (!PoolEmpty(p) && Due(p, p->pass_shown)) {
    if (p->cur) FreeFrame(&p->cur);
    p->cur = p->dec->pool.front();
    p->dec->pool.pop_front();
    p->cur_fno = p->fno_base + p->pass_shown;
    ++p->pass_shown;
  }
}

const AVFrame* Cur(const MWPLY_OBJ* p) { return static_cast<const AVFrame*>(p->cur); }

void FreeConverter(MWPLY_OBJ* p) {
  sws_freeContext(static_cast<SwsContext*>(p->sws));
  p->sws = nullptr;
}

// Converts the current frame into `out` (stride `pitch`), the top `rows` rows and left `cols`
// columns of it, the bottom of those rows first.
void Convert(MWPLY_OBJ* p, uint8_t* out, int32_t pitch, int32_t cols, int32_t rows) {
  const AVFrame* f = Cur(p);
  SwsContext* sws = sws_getCachedContext(static_cast<SwsContext*>(p->sws), f->width, f->height,
                                         static_cast<AVPixelFormat>(f->format), f->width, f->height, AV_PIX_FMT_RGBA,
                                         SWS_POINT, nullptr, nullptr, nullptr);
  p->sws = sws;
  if (!sws) return;
  if (cols == f->width && rows == f->height) {
    // Straight in, from the last row of the buffer upwards.
    uint8_t* dst[4] = {out + static_cast<size_t>(rows - 1) * static_cast<size_t>(pitch), nullptr, nullptr, nullptr};
    int stride[4] = {-pitch, 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
    return;
  }
  // Cut: the whole frame into the player's own buffer, then the part that fits.
  const size_t row = static_cast<size_t>(f->width) * 4;
  p->cut.resize(row * static_cast<size_t>(f->height));
  uint8_t* dst[4] = {p->cut.data(), nullptr, nullptr, nullptr};
  int stride[4] = {static_cast<int>(row), 0, 0, 0};
  sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(out + static_cast<size_t>(rows - 1 - y) * static_cast<size_t>(pitch), p->cut.data() + y * row,
                static_cast<size_t>(cols) * 4);
}

void GlobalSetUp() { av_log_set_level(AV_LOG_FATAL); }

#else

struct Decoder {};
void FreeFrame(void** f) { *f = nullptr; }
void CloseDecoder(MWPLY_OBJ*) {}
std::string DecodeAhead(MWPLY_OBJ*) { return "cannot be decoded: built without FFmpeg"; }
bool PoolEmpty(const MWPLY_OBJ*) { return true; }
bool PicturesDone(const MWPLY_OBJ*) { return false; }
bool Due(const MWPLY_OBJ*, int64_t) { return false; }
void ShowDue(MWPLY_OBJ*) {}
struct FrameDims {
  int width = 0, height = 0;
  uint8_t* data[1] = {nullptr};
};
const FrameDims* Cur(const MWPLY_OBJ*) { return nullptr; }
void FreeConverter(MWPLY_OBJ*) {}
void Convert(MWPLY_OBJ*, uint8_t*, int32_t, int32_t, int32_t) {}
void GlobalSetUp() {}

#endif

// ---- 3. the service and the decoding thread ----------------------------------------------------

// Back to no file: the decoder, the file, the frames and the sound go.
void Release(MWPLY_OBJ* p) {
  CloseDecoder(p);
  kitin::Release(&p->in);
  if (p->cur) FreeFrame(&p->cur);
  p->held = false;
  p->why.clear();
  p->sound.clear();
  p->sound_head = 0;
}

// Named once: the player reads the error status until it is stopped or started again.
void Fail(MWPLY_OBJ* p, const std::string& why) {
  kitau::Say("movie player %d: %s: %s: not played", p->number, p->name.c_str(), why.c_str());
  Release(p);
  p->stat = MWE_PLY_STAT_ERROR;
}

// Opens the player's file for a pass from its start; false (told) when it cannot be.
bool OpenPass(MWPLY_OBJ* p) {
  switch (kitin::Open(&p->in, p->name.c_str(), true)) {
    case kitin::OpenResult::kBusy:
      Fail(p, "every file handle of the kit is in use");
      return false;
    case kitin::OpenResult::kPending:
    case kitin::OpenResult::kFailed:
      Fail(p, "the file cannot be opened");
      return false;
    case kitin::OpenResult::kOpen:
      break;
  }
  p->clock = 0;
  p->pass_shown = 0;
  return true;
}

void Start(MWPLY_OBJ* p, const char* name, bool loop) {
  Release(p);
  p->name = name ? name : "";
  p->loop = loop;
  p->mixed = 0;
  p->peak = 0;
  p->fno_base = 0;
  p->cur_fno = 0;
  p->stat = MWE_PLY_STAT_PREP;
  if (!kitfs::NameAllowed(name)) return Fail(p, "names no file below the kit's root");
  OpenPass(p);
}

int64_t Elapsed(MWPLY_OBJ* p) {
  const auto now = std::chrono::steady_clock::now();
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - p->last).count();
  p->last = now;
  if (Inline()) return kServiceTicks;
  // A long stall is not made up: at most a quarter of a second a service.
  return std::min<int64_t>(ns * 3 / 5000, kClockRate / 4);
}

void Serve(MWPLY_OBJ* p) {
  if (p->stat != MWE_PLY_STAT_PREP && p->stat != MWE_PLY_STAT_PLAYING) return;
  if (p->why.empty() && Inline()) p->why = DecodeAhead(p);
  if (!p->why.empty()) return Fail(p, p->why);
  if (p->stat == MWE_PLY_STAT_PREP) {
    if (PoolEmpty(p)) return;
    p->stat = MWE_PLY_STAT_PLAYING;
    p->last = std::chrono::steady_clock::now();
    ShowDue(p);
    return;
  }
  const int64_t step = Elapsed(p);
  if (!p->paused) p->clock += step;
  ShowDue(p);
  if (!PicturesDone(p) || !Due(p, p->pass_shown)) return;
  if (!p->loop) {
    Release(p);
    p->stat = MWE_PLY_STAT_PLAYEND;
    return;
  }
  // Again from the start: the frame numbers count on.
  const bool held = p->held;
  void* last = p->cur;
  p->cur = nullptr;
  p->fno_base += p->pass_shown;
  CloseDecoder(p);
  kitin::Release(&p->in);
  if (!OpenPass(p)) {
    if (last) FreeFrame(&last);
    return;
  }
  p->cur = last;  // shown until the new pass's first frame
  p->held = held;
  if (Inline()) p->why = DecodeAhead(p);
  if (!p->why.empty()) return Fail(p, p->why);
  ShowDue(p);
}

void ServerLoop() {
  std::unique_lock<std::mutex> lock(kit.list_mu);
  while (!kit.stop) {
    if (!Inline()) {
      for (MWPLY_OBJ* p : kit.players) {
        std::lock_guard<std::mutex> pl(p->mu);
        if ((p->stat == MWE_PLY_STAT_PREP || p->stat == MWE_PLY_STAT_PLAYING) && p->why.empty() && p->in.file)
          p->why = DecodeAhead(p);
      }
    }
    kit.wake.wait_for(lock, std::chrono::milliseconds(2));
  }
}

// ---- 4. the mixer's share ----------------------------------------------------------------------

float Gain(int32_t level) { return level <= MWPLY_VOL_SILENT ? 0.0f : std::pow(10.0f, level / 200.0f); }

}  // namespace

namespace kitau {

void MixMovies(float* mix, int32_t frames) {
  std::lock_guard<std::mutex> lock(kit.list_mu);
  for (MWPLY_OBJ* p : kit.players) {
    std::lock_guard<std::mutex> pl(p->mu);
    if (p->stat != MWE_PLY_STAT_PLAYING || p->paused) continue;
    const int64_t n = std::min<int64_t>(frames, SoundQueued(p));
    const float gain = p->audio_on ? Gain(p->level) : 0.0f;
    const float* s = p->sound.data() + 2 * p->sound_head;
    float peak = 0;
    if (gain > 0) {
      for (int64_t i = 0; i < 2 * n; ++i) {
        const float v = s[i] * gain;
        mix[i] += v;
        peak = std::max(peak, std::fabs(v));
      }
    }
    p->peak = std::max(p->peak, peak);
    p->sound_head += static_cast<size_t>(n);
    p->mixed += n;
  }
}

void ServeMovies() {
  std::lock_guard<std::mutex> lock(kit.list_mu);
  for (MWPLY_OBJ* p : kit.players) {
    std::lock_guard<std::mutex> pl(p->mu);
    Serve(p);
  }
}

}  // namespace kitau

// ---- 5. calls -----------------------------------------------------------------------------------

void mwPlyInitSfdFx(const MwsfdInitSfdPrm* param) {
  if (kit.initialized) return;
  GlobalSetUp();
  if (param) kit.param = *param;
  kit.next_number = 0;
  kit.stop = false;
  kit.server = std::thread(ServerLoop);
  kit.initialized = true;
}

void mwPlyFinishSfdFx() {
  if (!kit.initialized) return;
  while (!kit.players.empty()) mwPlyDestroy(kit.players.back());
  {
    std::lock_guard<std::mutex> lock(kit.list_mu);
    kit.stop = true;
  }
  kit.wake.notify_all();
  kit.server.join();
  kit.initialized = false;
}

int32_t mwPlyCalcWorkCprmSfd(const MwsfdCrePrm* param) {
  if (!param || param->max_width <= 0 || param->max_height <= 0) return 0;
  // A quarter of a second of input at the record's greatest rate.
  const int64_t bytes = std::max<int64_t>(param->max_bps, 0) / 8 / 4;
  const int64_t sectors = std::max<int64_t>(kMinSectors, (bytes + kSector - 1) / kSector);
  return static_cast<int32_t>(std::min<int64_t>(sectors * kSector, INT32_MAX / kSector * kSector));
}

MWPLY mwPlyCreateSofdec(const MwsfdCrePrm* param) {
  if (!kit.initialized || fail_create || !param || !param->work) return nullptr;
  const int32_t need = mwPlyCalcWorkCprmSfd(param);
  if (need <= 0 || param->wksize < need) return nullptr;
  auto* p = new MWPLY_OBJ;
  p->prm = *param;
  p->pool_max = std::min(8, std::max(1, param->nfrm_pool_wk));
  p->in.ring = static_cast<uint8_t*>(param->work);
  p->in.ring_sct = static_cast<int32_t>(need / kSector);
  p->in.reload_sct = std::max(1, p->in.ring_sct / 4);
  std::lock_guard<std::mutex> lock(kit.list_mu);
  p->number = kit.next_number++;
  kit.players.push_back(p);
  return p;
}

void mwPlyDestroy(MWPLY player) {
  std::unique_lock<std::mutex> lock(kit.list_mu);
  if (!Known(player)) return;
  kit.players.erase(std::find(kit.players.begin(), kit.players.end(), player));
  lock.unlock();
  Release(player);
  FreeConverter(player);
  delete player;
}

namespace {

// A player call: the player under its lock, or nothing for an unknown handle.
template <class F>
void WithPlayer(MWPLY player, F f) {
  std::lock_guard<std::mutex> lock(kit.list_mu);
  if (!Known(player)) return;
  std::lock_guard<std::mutex> pl(player->mu);
  f(player);
}

}  // namespace

void mwPlyStartFname(MWPLY player, const char* name) {
  WithPlayer(player, [name](MWPLY_OBJ* p) { Start(p, name, false); });
}

void mwPlyStartFnameLp(MWPLY player, const char* name) {
  WithPlayer(player, [name](MWPLY_OBJ* p) { Start(p, name, true); });
}

void mwPlyStop(MWPLY player) {
  WithPlayer(player, [](MWPLY_OBJ* p) {
    Release(p);
    p->stat = MWE_PLY_STAT_STOP;
    p->paused = false;
  });
}

void mwPlyPause(MWPLY player, int32_t on) {
  WithPlayer(player, [on](MWPLY_OBJ* p) { p->paused = on != 0; });
}

int32_t mwPlyGetStat(MWPLY player) {
  int32_t stat = MWE_PLY_STAT_STOP;
  WithPlayer(player, [&stat](MWPLY_OBJ* p) { stat = p->stat; });
  return stat;
}

void mwPlyGetTime(MWPLY player, int32_t* count, int32_t* unit) {
  int64_t clock = 0;
  WithPlayer(player, [&clock](MWPLY_OBJ* p) { clock = p->clock; });
  if (count) *count = static_cast<int32_t>(std::min<int64_t>(clock / (kClockRate / kTimeUnit), INT32_MAX));
  if (unit) *unit = kTimeUnit;
}

void mwPlyGetCurFrm(MWPLY player, MwsfdFrmObj* frame) {
  if (!frame) return;
  *frame = MwsfdFrmObj{nullptr, 0, 0, 0};
  WithPlayer(player, [frame](MWPLY_OBJ* p) {
    if (!p->cur || p->stat != MWE_PLY_STAT_PLAYING) return;
    const auto* f = Cur(p);
    *frame = MwsfdFrmObj{f->data[0], f->width, f->height, p->cur_fno};
    p->held = true;
  });
}

void mwPlyRelCurFrm(MWPLY player, MwsfdFrmObj*) {
  WithPlayer(player, [](MWPLY_OBJ* p) { p->held = false; });
}

void mwPlyFxSetOutBufPitchHeight(MWPLY player, int32_t pitch, int32_t height) {
  WithPlayer(player, [pitch, height](MWPLY_OBJ* p) {
    p->pitch = std::max(0, pitch);
    p->out_height = std::max(0, height);
  });
}

void mwPlyFxCnvFrmRgba8888(MWPLY player, const MwsfdFrmObj* frame, uint8_t* out) {
  if (!frame || !out || !frame->bufadr) return;
  WithPlayer(player, [frame, out](MWPLY_OBJ* p) {
    const auto* f = Cur(p);
    if (!f || f->data[0] != frame->bufadr) return;  // not the frame shown now
    const int32_t pitch = p->pitch > 0 ? p->pitch : f->width * 4;
    const int32_t height = p->out_height > 0 ? p->out_height : f->height;
    const int32_t cols = std::min(f->width, pitch / 4);
    const int32_t rows = std::min(f->height, height);
    if (cols > 0 && rows > 0) Convert(p, out, pitch, cols, rows);
  });
}

void mwPlySetOutVol(MWPLY player, int32_t level) {
  WithPlayer(player, [level](MWPLY_OBJ* p) { p->level = std::min(0, std::max(MWPLY_VOL_SILENT, level)); });
}

void mwPlySetAudioSw(MWPLY player, int32_t on) {
  WithPlayer(player, [on](MWPLY_OBJ* p) { p->audio_on = on != 0; });
}

// ---- 6. PC build --------------------------------------------------------------------------------

namespace kitmv {

void FailCreate(bool on) { fail_create = on; }

int32_t PlayerCount() {
  std::lock_guard<std::mutex> lock(kit.list_mu);
  return static_cast<int32_t>(kit.players.size());
}

int32_t OutVol(MWPLY player) {
  int32_t v = 0;
  WithPlayer(player, [&v](MWPLY_OBJ* p) { v = p->level; });
  return v;
}

int32_t AudioSw(MWPLY player) {
  int32_t v = 0;
  WithPlayer(player, [&v](MWPLY_OBJ* p) { v = p->audio_on; });
  return v;
}

int64_t FramesMixed(MWPLY player) {
  int64_t v = 0;
  WithPlayer(player, [&v](MWPLY_OBJ* p) { v = p->mixed; });
  return v;
}

float PeakMixed(MWPLY player) {
  float v = 0;
  WithPlayer(player, [&v](MWPLY_OBJ* p) { v = p->peak; });
  return v;
}

}  // namespace kitmv

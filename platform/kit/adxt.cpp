// The kit's stream player (platform/kit/adxt.h).
//
//  1. players and the stream side's state
//  2. the input: sectors into the work area, and libavformat's view of them
//  3. the decoder
//  4. the service and the mixer's share
//  5. calls
//  6. PC build
#include "platform/kit/adxt.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "platform/kit/adxf.h"
#include "platform/kit/cri_internal.h"
#include "platform/kit/kit_input.h"

#ifdef RACER_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}
#endif

// ---- 1. players and the stream side's state ------------------------------------------------------

namespace {

constexpr int64_t kSector = ADXF_SECTOR_SIZE;
constexpr int32_t kMinSectors = 16;
constexpr int32_t kBlockBytes = 18;
constexpr int32_t kBlockSamples = 32;
// libavformat's demuxer asks for up to 128 blocks at once and keeps whatever it got as the last
// packet, so before the file's end it is only fed with more than that at hand.
constexpr int64_t kDemuxGate = 8192;
constexpr int kIoBytes = 4096;
// Decoded ahead of the mixer: more than it takes in one service call when it follows a device.
constexpr int64_t kAheadFrames = 10 * kitau::kFramesPerTick;

struct Decoder;

}  // namespace

struct ADXT_OBJ {
  int32_t number = 0;
  int32_t max_channels = 2;
  int32_t stat = ADXT_STAT_STOPPED;
  bool paused = false;
  int32_t level = 0;
  std::string name;
  // The input: a ring of sectors in the caller's work area.
  kitin::Input in;
  int32_t channels = 0;
  int32_t rate = 0;
  Decoder* dec = nullptr;
  bool decode_done = false;
  // Decoded 48 kHz stereo frames waiting for the mixer.
  std::vector<float> out;
  size_t out_head = 0;  // frames of `out` already mixed
  int64_t mixed = 0;
};

namespace {

struct StreamSide {
  bool initialized = false;
  bool attached = false;
  int32_t next_number = 0;
  std::vector<ADXT_OBJ*> players;
};
StreamSide side;

bool Known(const ADXT_OBJ* h) {
  return h && std::find(side.players.begin(), side.players.end(), h) != side.players.end();
}

int64_t NextTick() { return kitau::Tick() + 1; }

int64_t Queued(const ADXT_OBJ* h) { return static_cast<int64_t>(h->out.size() / 2 - h->out_head); }

// Synchronous mode and the frame clock make a stream follow the frames exactly: the service then
// waits for what it asked of the file system. A start always waits (an open and a read of the page
// cache, well under a millisecond), so a file is heard from the frame it is started in and a loop
// started again at its end joins without a gap.
bool starting = false;
bool WaitsForFiles() { return starting || kitfs::SyncMode() || kitau::FrameClock(); }

void CloseDecoder(ADXT_OBJ* h);

// Back to no file: the decoder, the file handle and everything buffered go.
void Release(ADXT_OBJ* h) {
  CloseDecoder(h);
  kitin::Release(&h->in);
  h->channels = h->rate = 0;
  h->decode_done = false;
  h->out.clear();
  h->out_head = 0;
}

// Named once: the player stays silent in the error status until it is stopped or started again.
void Fail(ADXT_OBJ* h, const std::string& why) {
  kitau::Say("stream player %d: %s: %s: not played", h->number, h->name.c_str(), why.c_str());
  Release(h);
  h->stat = ADXT_STAT_ERROR;
  kitau::LogStream(kitau::Tick(), h->number, kitau::Op::kStreamError, 0);
}

// ---- 2. the input ------------------------------------------------------------------------------

int64_t Available(const ADXT_OBJ* h) { return kitin::Available(&h->in); }
bool AllIn(const ADXT_OBJ* h) { return kitin::AllIn(&h->in); }

#ifdef RACER_HAVE_FFMPEG
// libavformat's read callback: bytes out of the ring, in order.
int ReadInput(void* opaque, uint8_t* buf, int size) {
  const int n = kitin::Take(&static_cast<ADXT_OBJ*>(opaque)->in, buf, size);
  return n > 0 ? n : AVERROR_EOF;
}
#endif

// Reads whole sectors into the free part of the ring: once the reload count of sectors is free, or
// when the demuxer is short of input.
std::string Feed(ADXT_OBJ* h) { return kitin::Feed(&h->in, WaitsForFiles(), kDemuxGate); }

uint32_t Be(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// The header's own checks, before libavformat sees it, so that a refusal says why. It sits at the
// ring's start (the first read fills it from there).
std::string CheckHeader(ADXT_OBJ* h) {
  const uint8_t* b = h->in.ring;
  const int64_t have = Available(h);
  if (have < 16 || Be(b, 2) != 0x8000) return "not an ADX stream";
  const int64_t header = Be(b + 2, 2) + 4;
  if (header < 16 || header > have) return "not an ADX stream (a header of " + std::to_string(header) + " bytes)";
  h->channels = b[7];
  h->rate = static_cast<int32_t>(std::min<uint32_t>(Be(b + 8, 4), 1u << 30));
  const int64_t samples = Be(b + 12, 4);
  if (h->channels < 1 || h->channels > h->max_channels)
    return std::to_string(h->channels) + " channels (the player takes " + std::to_string(h->max_channels) + ")";
  if (h->rate < 1000 || h->rate > 192000) return "a sample rate of " + std::to_string(h->rate) + " Hz";
  if (samples > 0) {
    const int64_t bytes = header + (samples + kBlockSamples - 1) / kBlockSamples * kBlockBytes * h->channels;
    if (bytes > h->in.file_sct * kSector)
      return "truncated: its header gives " + std::to_string(bytes) + " bytes, the file holds " +
             std::to_string(h->in.file_sct * kSector) + " at most";
    // Past the stream lies only the last sector's padding.
    h->in.limit = bytes;
  }
  return "";
}

// ---- 3. the decoder ----------------------------------------------------------------------------

#ifdef RACER_HAVE_FFMPEG

struct Decoder {
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  bool demux_done = false;
  std::vector<float> conv;
};

void CloseDecoder(ADXT_OBJ* h) {
  Decoder* d = h->dec;
  if (!d) return;
  av_frame_free(&d->frame);
  av_packet_free(&d->pkt);
  swr_free(&d->swr);
  avcodec_free_context(&d->codec);
  avformat_close_input(&d->fmt);  // a custom input stays ours to free
  if (d->io) av_freep(&d->io->buffer);
  avio_context_free(&d->io);
  delete d;
  h->dec = nullptr;
}

std::string OpenDecoder(ADXT_OBJ* h) {
  Decoder* d = h->dec = new Decoder;
  auto* io_buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  d->io = io_buffer ? avio_alloc_context(io_buffer, kIoBytes, 0, h, ReadInput, nullptr, nullptr) : nullptr;
  if (!d->io) {
    av_free(io_buffer);
    return "no memory for the decoder";
  }
  d->fmt = avformat_alloc_context();
  const AVInputFormat* adx = av_find_input_format("adx");
  if (!d->fmt || !adx) return "FFmpeg has no ADX demuxer";
  d->fmt->pb = d->io;
  d->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&d->fmt, nullptr, adx, nullptr) < 0 || d->fmt->nb_streams < 1)
    return "not a readable ADX stream";
  const AVCodecParameters* par = d->fmt->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec || par->ch_layout.nb_channels != h->channels) return "not a readable ADX stream";
  d->codec = avcodec_alloc_context3(codec);
  if (!d->codec || avcodec_parameters_to_context(d->codec, par) < 0 || avcodec_open2(d->codec, codec, nullptr) < 0)
    return "the ADX decoder does not take it";
  // The channels stay as they are: the mix spreads a mono stream over both sides itself.
  AVChannelLayout layout;
  av_channel_layout_default(&layout, h->channels);
  if (swr_alloc_set_opts2(&d->swr, &layout, AV_SAMPLE_FMT_FLT, kitau::kOutputRate, &layout, d->codec->sample_fmt,
                          d->codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(d->swr) < 0)
    return "no converter to the mix's rate";
  d->pkt = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->pkt || !d->frame) return "no memory for the decoder";
  return "";
}

// Converts a decoded frame (null: what the converter still holds) onto the mixer's queue.
void Convert(ADXT_OBJ* h, const AVFrame* f) {
  Decoder* d = h->dec;
  const int in = f ? f->nb_samples : 0;
  const int room = swr_get_out_samples(d->swr, in);
  if (room <= 0) return;
  d->conv.resize(static_cast<size_t>(room) * h->channels);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d->conv.data())};
  const int n = swr_convert(d->swr, out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in);
  if (n <= 0) return;
  if (h->out_head > 0 && h->out_head * 2 >= h->out.size() / 2) {
    h->out.erase(h->out.begin(), h->out.begin() + static_cast<std::ptrdiff_t>(2 * h->out_head));
    h->out_head = 0;
  }
  const size_t at = h->out.size();
  h->out.resize(at + 2 * static_cast<size_t>(n));
  float* dst = h->out.data() + at;
  const float* src = d->conv.data();
  if (h->channels == 2) {
    std::copy(src, src + 2 * n, dst);
  } else {
    for (int i = 0; i < n; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
  }
}

// Decodes until the mixer has kAheadFrames waiting, the input runs short or the stream ends.
std::string Produce(ADXT_OBJ* h) {
  Decoder* d = h->dec;
  while (!h->decode_done && Queued(h) < kAheadFrames) {
    int r = avcodec_receive_frame(d->codec, d->frame);
    if (r == 0) {
      Convert(h, d->frame);
      av_frame_unref(d->frame);
      continue;
    }
    if (r == AVERROR_EOF) {
      Convert(h, nullptr);
      h->decode_done = true;
      break;
    }
    if (r != AVERROR(EAGAIN) || d->demux_done) return "the ADX decoder failed";
    if (!AllIn(h) && Available(h) < kDemuxGate) break;  // the next service brings more
    r = av_read_frame(d->fmt, d->pkt);
    if (r == AVERROR_EOF) {
      d->demux_done = true;
      avcodec_send_packet(d->codec, nullptr);
      continue;
    }
    if (r < 0) return "the ADX demuxer failed";
    r = avcodec_send_packet(d->codec, d->pkt);
    av_packet_unref(d->pkt);
    if (r < 0) return "broken ADX data";
  }
  return "";
}

#else

struct Decoder {};
void CloseDecoder(ADXT_OBJ*) {}
std::string OpenDecoder(ADXT_OBJ*) { return "cannot be decoded: built without FFmpeg"; }
std::string Produce(ADXT_OBJ*) { return ""; }

#endif

// ---- 4. the service and the mixer's share --------------------------------------------------------

// True once the file is open (the player then buffers); false while it opens or when it failed.
bool Opened(ADXT_OBJ* h) {
  switch (kitin::Open(&h->in, h->name.c_str(), WaitsForFiles())) {
    case kitin::OpenResult::kBusy:  // every file handle is busy: tried again next frame
    case kitin::OpenResult::kPending:
      return false;
    case kitin::OpenResult::kFailed:
      Fail(h, "the file cannot be opened");
      return false;
    case kitin::OpenResult::kOpen:
      break;
  }
  h->stat = ADXT_STAT_BUFFERING;
  return true;
}

// The header is checked once the ring holds it with room to spare, or the whole file.
bool HeaderAtHand(const ADXT_OBJ* h) { return AllIn(h) || Available(h) >= 2 * kDemuxGate; }

std::string Advance(ADXT_OBJ* h) {
  std::string why = Feed(h);
  if (why.empty() && !h->dec && HeaderAtHand(h)) {
    why = CheckHeader(h);
    if (why.empty()) why = OpenDecoder(h);
  }
  if (why.empty() && h->dec) why = Produce(h);
  return why;
}

void Serve(ADXT_OBJ* h) {
  if (h->stat == ADXT_STAT_OPENING && !Opened(h)) return;
  if (h->stat < ADXT_STAT_BUFFERING || h->stat > ADXT_STAT_LAST_DATA) return;
  const std::string why = Advance(h);
  if (!why.empty()) return Fail(h, why);
  if (h->stat == ADXT_STAT_BUFFERING && h->dec && (Queued(h) >= kitau::kFramesPerTick || h->decode_done)) {
    h->stat = ADXT_STAT_PLAYING;
    kitau::LogStream(NextTick(), h->number, kitau::Op::kStreamStart, 0);
  }
  if (h->stat == ADXT_STAT_PLAYING && h->decode_done) h->stat = ADXT_STAT_LAST_DATA;
  if (h->stat == ADXT_STAT_LAST_DATA && Queued(h) == 0) {
    Release(h);
    h->stat = ADXT_STAT_ENDED;
    kitau::LogStream(kitau::Tick(), h->number, kitau::Op::kStreamEnd, 0);
  }
}

float Gain(int32_t level) { return level <= ADXT_LEVEL_SILENT ? 0.0f : std::exp(level / 100.0f); }

}  // namespace

namespace kitau {

void MixStreams(float* mix, int32_t frames) {
  if (!side.attached) return;
  for (ADXT_OBJ* h : side.players) {
    if ((h->stat != ADXT_STAT_PLAYING && h->stat != ADXT_STAT_LAST_DATA) || h->paused) continue;
    const int64_t n = std::min<int64_t>(frames, Queued(h));
    const float gain = Gain(h->level);
    const float* s = h->out.data() + 2 * h->out_head;
    for (int64_t i = 0; i < 2 * n; ++i) mix[i] += s[i] * gain;
    h->out_head += static_cast<size_t>(n);
    h->mixed += n;
  }
}

}  // namespace kitau

// ---- 5. calls -----------------------------------------------------------------------------------

void ADXLINUX_SetupSound(void*) { side.attached = true; }
void ADXLINUX_ShutdownSound() { side.attached = false; }

void ADXT_Init() {
#ifdef RACER_HAVE_FFMPEG
  // The player names what it cannot play itself; FFmpeg's own notes (a short last packet of a file
  // reads as "corrupt" to it) would only add noise.
  av_log_set_level(AV_LOG_FATAL);
#endif
  side.initialized = true;
  side.next_number = 0;
}

void ADXT_Finish() {
  while (!side.players.empty()) ADXT_Destroy(side.players.back());
  side.initialized = false;
}

void ADXM_ExecMain() {
  for (ADXT_OBJ* h : side.players) Serve(h);
  kitau::ServeMovies();
}

ADXT ADXT_Create(int32_t max_channels, void* work, int32_t work_bytes) {
  if (!side.initialized || !work || max_channels < 1 || max_channels > 2 || work_bytes < kMinSectors * kSector)
    return nullptr;
  auto* h = new ADXT_OBJ;
  h->number = side.next_number++;
  h->max_channels = max_channels;
  h->in.ring = static_cast<uint8_t*>(work);
  h->in.ring_sct = static_cast<int32_t>(work_bytes / kSector);
  side.players.push_back(h);
  return h;
}

void ADXT_Destroy(ADXT player) {
  if (!Known(player)) return;
  Release(player);
  side.players.erase(std::find(side.players.begin(), side.players.end(), player));
  delete player;
}

int32_t ADXT_GetIbufSizeSct(ADXT player) { return Known(player) ? player->in.ring_sct : 0; }

void ADXT_SetReloadSct(ADXT player, int32_t sectors) {
  if (Known(player)) player->in.reload_sct = std::min(player->in.ring_sct, std::max(1, sectors));
}

void ADXT_StartFname(ADXT player, const char* name) {
  if (!Known(player)) return;
  Release(player);
  player->name = name ? name : "";
  player->mixed = 0;
  player->stat = ADXT_STAT_OPENING;
  if (!kitfs::NameAllowed(name)) return Fail(player, "names no file below the kit's root");
  // Served at once: the file is heard in this frame's mix.
  starting = true;
  Serve(player);
  starting = false;
}

void ADXT_Stop(ADXT player) {
  if (!Known(player)) return;
  if (player->stat >= ADXT_STAT_OPENING && player->stat <= ADXT_STAT_LAST_DATA)
    kitau::LogStream(NextTick(), player->number, kitau::Op::kStreamStop, 0);
  Release(player);
  player->stat = ADXT_STAT_STOPPED;
}

void ADXT_Pause(ADXT player, int32_t on) {
  if (!Known(player) || player->paused == (on != 0)) return;
  player->paused = on != 0;
  kitau::LogStream(NextTick(), player->number, kitau::Op::kStreamPause, on != 0);
}

int32_t ADXT_GetStat(ADXT player) { return Known(player) ? player->stat : ADXT_STAT_STOPPED; }

float ADXT_GetIbufRemainTime(ADXT player) {
  if (!Known(player) || !player->dec || player->channels < 1 || player->rate < 1) return 0.0f;
  int64_t bytes = Available(player);
#ifdef RACER_HAVE_FFMPEG
  bytes += player->dec->io->buf_end - player->dec->io->buf_ptr;
#endif
  const double samples = static_cast<double>(bytes) / (kBlockBytes * player->channels) * kBlockSamples;
  return static_cast<float>(samples / player->rate);
}

void ADXT_SetOutVol(ADXT player, int32_t level) {
  if (!Known(player)) return;
  const int32_t v = std::min(0, std::max(ADXT_LEVEL_SILENT, level));
  if (v == player->level) return;
  player->level = v;
  kitau::LogStream(NextTick(), player->number, kitau::Op::kStreamLevel, v);
}

int32_t ADXT_GetOutVol(ADXT player) { return Known(player) ? player->level : 0; }

// ---- 6. PC build --------------------------------------------------------------------------------

namespace kitadx {

int32_t PlayerNumber(ADXT player) { return Known(player) ? player->number : -1; }
int64_t FramesMixed(ADXT player) { return Known(player) ? player->mixed : 0; }
int32_t PlayerCount() { return static_cast<int32_t>(side.players.size()); }

}  // namespace kitadx

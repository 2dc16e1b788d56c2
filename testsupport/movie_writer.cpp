/*
 * Encodes generated pictures and an optional sine tone into an MPEG program stream held in memory.
 * Write checks the spec, then one Encoder opens the muxer and codecs and steps through the movie:
 * a picture is drawn in RGB, converted to planar YUV and encoded, and its packets go to the muxer,
 * whose output callback appends to a byte vector. Pictures and sound share one AVFrame and one
 * AVPacket, so each step releases the frame's old buffer before filling it. The faulty forms that
 * need a real movie reuse this path with a changed spec, a second sound encoder or a shortened
 * result.
 */
#include "testsupport/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "testsupport/glyphs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {

namespace {

constexpr int kSoundRate = 48000;

// The muxer's output callback. Returning the full size reports that everything was taken; opaque
// points at Encoder::out, so the Encoder must not move once Open has run.
int WriteOut(void* opaque, uint8_t* buf, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(opaque);
  out->insert(out->end(), buf, buf + size);
  return size;
}

uint8_t Clamp(double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }

// One frame's picture, 0xAARRGGBB from the top row down.
std::vector<uint32_t> Picture(const MovieSpec& m, int n) {
  std::vector<uint32_t> px(size_t(m.width) * size_t(m.height), 0xFF000000u | MovieFrameColour(m, n));
  const std::string number = "frame " + std::to_string(n);
  const int longest = std::max(TextWidth(m.name, 1), TextWidth(number, 1));
  // Limits the longer line to half the picture's width and each of the two lines to a quarter of
  // its height. The floor of 1 wins on small pictures, and the inner max avoids dividing by zero
  // when both texts have no width.
  const int scale = std::max(1, std::min((m.width / 2) / std::max(1, longest), m.height / 4 / (kGlyphH + 2)));
  DrawText(&px, m.width, m.height, 4, 4, m.name, scale, 0xFFFFFFFFu, 0xFF000000u);
  DrawText(&px, m.width, m.height, 4, 4 + (kGlyphH + 2) * scale, number, scale, 0xFFFFFFFFu, 0xFF000000u);
  return px;
}

// BT.601 limited range, chroma of each 2 x 2 block averaged. A picture has a few colours only, so
// each is worked out once.
struct Yuv {
  // Kept as doubles so that chroma is averaged before it is rounded.
  double y, u, v;
};
// White shows the range: the luma weights add up to 219, giving 16 + 219 = 235, while the chroma
// weights cancel and leave 128.
Yuv ToYuv(uint32_t c) {
  const double r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  return {16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255, 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255,
          128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255};
}

// Straight into the frame's planes: a frame-sized table of converted pixels costs more in page
// faults than the conversion itself.
void ToYuv(const std::vector<uint32_t>& px, int w, int h, AVFrame* f) {
  std::map<uint32_t, Yuv> known;
  // The complement can't equal the first pixel, so the first lookup goes to the map and fills
  // last_yuv.
  uint32_t last = ~px[0];
  Yuv last_yuv{};
  auto at = [&](int x, int y) -> const Yuv& {
    const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
    if (c != last) {
      auto it = known.find(c);
      if (it == known.end()) it = known.emplace(c, ToYuv(c)).first;
      last = c;
      last_yuv = it->second;
    }
    return last_yuv;
  };
  // Rows are addressed through linesize, which may be larger than the width because FFmpeg pads
  // rows for alignment.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->data[0][y * f->linesize[0] + x] = Clamp(at(x, y).y);
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      double u = 0, v = 0;
      for (int k = 0; k < 4; ++k) {
        // Bit 0 of k picks the column and bit 1 the row, so k = 0 to 3 visits the four pixels of
        // the block.
        const Yuv& c = at(2 * x + (k & 1), 2 * y + (k >> 1));
        u += c.u / 4;
        v += c.v / 4;
      }
      f->data[1][y * f->linesize[1] + x] = Clamp(u);
      f->data[2][y * f->linesize[2] + x] = Clamp(v);
    }
}

// Owns the FFmpeg objects of one movie. Call Open once, then Encode if it succeeded; out holds the
// complete file only after Encode returns true.
struct Encoder {
  AVFormatContext* mux = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVCodecContext* mono = nullptr;  // the second half's sound, when the tone turns mono
  bool mono_started = false;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  std::vector<uint8_t> out;

  // These calls accept null, so an Encoder whose Open stopped half way is released too. The
  // streams go with mux. The I/O buffer is freed through io because FFmpeg may have replaced the
  // one first passed in, and avio_context_free does not free it.
  ~Encoder() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avcodec_free_context(&mono);
    avformat_free_context(mux);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  // Returns null on failure, as avcodec_free_context also clears c. The bit rate is 64000 per
  // channel, so stereo gets 128000.
  static AVCodecContext* OpenTone(int channels) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_MP2);
    AVCodecContext* c = ac ? avcodec_alloc_context3(ac) : nullptr;
    if (!c) return nullptr;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = kSoundRate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = 64000 * channels;
    c->time_base = AVRational{1, kSoundRate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(c, ac, nullptr) < 0) avcodec_free_context(&c);
    return c;
  }

  bool Open(const MovieSpec& m, bool turns_mono = false) {
    if (avformat_alloc_output_context2(&mux, nullptr, "mpeg", nullptr) < 0) return false;
    mux->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
    // No seek callback is given, so the muxer can only write forwards, which is what lets WriteOut
    // simply append.
    io = buffer ? avio_alloc_context(buffer, 4096, 1, &out, nullptr, WriteOut, nullptr) : nullptr;
    if (!io) return false;
    mux->pb = io;

    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!vc || !(video = avcodec_alloc_context3(vc))) return false;
    video->width = m.width;
    video->height = m.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, m.fps};
    video->framerate = AVRational{m.fps, 1};
    video->gop_size = m.fps / 2;
    // Without B-frames the pictures leave the encoder in display order.
    video->max_b_frames = 0;
    // One thread keeps the bytes independent of the machine's number of cores.
    video->thread_count = 1;
    video->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    video->global_quality = FF_QP2LAMBDA * 4;
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video, vc, nullptr) < 0) return false;
    vst = avformat_new_stream(mux, nullptr);
    // Copied only after avcodec_open2, because opening fills in parameters the stream must carry.
    if (!vst || avcodec_parameters_from_context(vst->codecpar, video) < 0) return false;
    vst->time_base = video->time_base;

    // Without a tone, audio stays null, and Encode takes that as the sign to skip sound.
    if (m.tone_hz > 0) {
      if (!(audio = OpenTone(2))) return false;
      if (turns_mono && !(mono = OpenTone(1))) return false;
      ast = avformat_new_stream(mux, nullptr);
      if (!ast || avcodec_parameters_from_context(ast->codecpar, audio) < 0) return false;
      ast->time_base = audio->time_base;
    }
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    // The pictures are coded at a fixed quality, far above the encoder's nominal bit rate, which
    // the muxer would otherwise take for the stream's rate and then report buffer underflows.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "muxrate", "40000000", 0);
    const bool written = frame && pkt && avformat_write_header(mux, &options) >= 0;
    av_dict_free(&options);
    return written;
  }

  // Writes out the packets the encoder has ready. EAGAIN means it wants more input and EOF that it
  // is flushed; both are a normal end. The muxer takes over each packet's reference, so pkt can be
  // used again at once.
  bool Drain(AVCodecContext* c, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(c, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      pkt->stream_index = st->index;
      // avformat_write_header may change the stream's time base, so times are converted here: with
      // 1/90000, picture 2 at 30 frames a second becomes 6000.
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      if (av_interleaved_write_frame(mux, pkt) < 0) return false;
    }
  }

  bool Picture(const MovieSpec& m, int n) {
    // Drops only this reference. The encoder may still hold the previous picture, so a new buffer
    // is taken instead of overwriting the old one.
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m.width;
    frame->height = m.height;
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    // The qualification is needed: inside this class, plain Picture names the method.
    ToYuv(testsupport::Picture(m, n), m.width, m.height, frame);
    frame->pts = n;
    return avcodec_send_frame(video, frame) >= 0 && Drain(video, vst);
  }

  // The stream's packets from the second half on come from the mono encoder, whose frame headers
  // say one channel: the decoder then hands out mono frames in the middle of the stream.
  AVCodecContext* ToneEncoder(int64_t at, int64_t total) {
    // The switch falls on a whole sound frame. With 96000 samples and frames of 1152, the frame at
    // 47232 is still stereo and the one at 48384 is the first mono one.
    if (!mono || at < total / 2) return audio;
    if (!mono_started) {
      mono_started = true;
      // Flushes the stereo encoder so that its delayed packets precede the mono ones. A flushed
      // encoder accepts no more frames, hence the flag that makes this happen once.
      if (avcodec_send_frame(audio, nullptr) < 0 || !Drain(audio, ast)) return nullptr;
    }
    return mono;
  }

  bool Sound(const MovieSpec& m, int64_t at, int64_t total) {
    AVCodecContext* c = ToneEncoder(at, total);
    if (!c) return false;
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kSoundRate;
    frame->nb_samples = c->frame_size;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
      return false;
    auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
    const int channels = c->ch_layout.nb_channels;
    for (int i = 0; i < frame->nb_samples; ++i) {
      const int64_t k = at + i;
      // The phase comes from the absolute sample number, so the tone runs on unbroken across
      // frames and across the change of encoder. Positions past the end are silence that fills up
      // the last frame.
      const double v = k < total ? 0.5 * std::sin(2.0 * M_PI * m.tone_hz * double(k) / kSoundRate) : 0.0;
      for (int ch = 0; ch < channels; ++ch) s[channels * i + ch] = int16_t(std::lround(v * 32767.0));
    }
    frame->pts = at;
    return avcodec_send_frame(c, frame) >= 0 && Drain(c, ast);
  }

  bool Encode(const MovieSpec& m) {
    const int frames = MovieFrameCount(m);
    const int64_t samples = int64_t(std::lround(m.seconds * kSoundRate));
    int64_t sound_at = 0;
    // Times are compared by cross-multiplying, without rounding. At 30 frames a second and 1152
    // samples a frame, the sound at 0 goes before picture 0 and the sound at 1152 before picture
    // 1, as 1152 * 30 is below 48000.
    for (int n = 0; n < frames; ++n) {
      // The sound up to this picture's time first, so the muxer interleaves them.
      while (audio && sound_at < samples && sound_at * m.fps <= int64_t(n) * kSoundRate) {
        if (!Sound(m, sound_at, samples)) return false;
        sound_at += audio->frame_size;
      }
      if (!Picture(m, n)) return false;
    }
    // Sound that starts after the last picture's time is still due.
    while (audio && sound_at < samples) {
      if (!Sound(m, sound_at, samples)) return false;
      sound_at += audio->frame_size;
    }
    if (avcodec_send_frame(video, nullptr) < 0 || !Drain(video, vst)) return false;
    // Only the encoder in use at the end is flushed here; the stereo one was already flushed at
    // the switch, and a second flush would return an error.
    AVCodecContext* last = mono_started ? mono : audio;
    if (last && (avcodec_send_frame(last, nullptr) < 0 || !Drain(last, ast))) return false;
    // Writes the packets still queued for interleaving and empties the I/O buffer into out, so the
    // end code has to be appended after it.
    if (av_write_trailer(mux) < 0) return false;
    // The stream's end code, which the standard asks for and FFmpeg's muxer leaves out: the kit
    // takes a file without it as cut short.
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xB9});
    return true;
  }
};

}  // namespace

int MovieFrameCount(const MovieSpec& spec) { return int(std::lround(spec.seconds * spec.fps)); }

// Whole seconds pick the colour: at 30 frames a second frame 65 is in second 2 and takes the third
// entry. An empty list or a rate of zero or less gives black and avoids a division by zero.
uint32_t MovieFrameColour(const MovieSpec& spec, int n) {
  if (spec.colours.empty() || spec.fps <= 0) return 0;
  return spec.colours[size_t(n / spec.fps) % spec.colours.size()] & 0xFFFFFFu;
}

namespace {

std::vector<uint8_t> Write(const MovieSpec& spec, bool turns_mono) {
  av_log_set_level(AV_LOG_ERROR);
  Encoder e;
  // The size and rate checks come first, so Open never sees a spec that fails them. Even sizes are
  // needed because each chroma sample covers 2 x 2 pixels.
  if (spec.width < 16 || spec.height < 16 || spec.width % 2 || spec.height % 2 || spec.fps <= 0 ||
      !e.Open(spec, turns_mono) || !e.Encode(spec)) {
    std::fprintf(stderr, "WriteMovie: FFmpeg could not encode %d x %d at %d frames a second\n", spec.width,
                 spec.height, spec.fps);
    return {};
  }
  return e.out;
}

}  // namespace

std::vector<uint8_t> WriteMovie(const MovieSpec& spec) { return Write(spec, false); }

std::vector<uint8_t> WriteBrokenMovie(const MovieSpec& spec, MovieFault fault) {
  if (fault == MovieFault::kNotMovie) {
    const std::string text = "This is a text file, not a movie.\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  if (fault == MovieFault::kSoundTurnsMono) {
    MovieSpec toned = spec;
    if (toned.tone_hz <= 0) toned.tone_hz = 440;
    return Write(toned, true);
  }
  if (fault == MovieFault::kOversize) {
    MovieSpec big = spec;
    big.width += 16;
    big.height += 16;
    return WriteMovie(big);
  }
  std::vector<uint8_t> f = WriteMovie(spec);
  // Halving an empty result leaves it empty, so a failed encode still returns nothing.
  f.resize(f.size() / 2);
  return f;
}

// ---- the sample data tree's movies ------------------------------------------------------------

const std::vector<std::string>& SampleMovieFiles() {
  static const std::vector<std::string> files = {"data/auth_tit_sky01.sfd", "data/auth_tit_sky02.sfd",
                                                 "data/em_east_hunka.sfd", "data/em_flor_shut.sfd"};
  return files;
}

MovieSpec SampleMovieSpec(const std::string& file) {
  MovieSpec m;
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is kept.
  const std::string base = file.substr(file.rfind('/') + 1);
  m.name = base.substr(0, base.rfind('.'));
  if (base.rfind("auth_tit_sky", 0) == 0) {
    m.width = 640;
    m.height = 448;
    m.seconds = 3;
    m.colours = base == "auth_tit_sky01.sfd" ? std::vector<uint32_t>{0x3060C0, 0x4080E0, 0x60A0F0, 0x80C0FF}
                                             : std::vector<uint32_t>{0xC06030, 0xE08040, 0xF0A060, 0xFFC080};
  } else {
    m.width = 320;
    m.height = base == "em_east_hunka.sfd" ? 176 : 128;
    m.seconds = 3;
    m.colours = {0x208040, 0x40A060, 0x60C080};
  }
  return m;
}

// The lock is held while encoding, so a second caller waits instead of making the same movie
// again. Map entries stay in place when others are added, so returned references remain valid. An
// empty result is kept as well and not retried.
const std::vector<uint8_t>& SampleMovie(const std::string& file) {
  static std::mutex mu;
  static std::map<std::string, std::vector<uint8_t>> made;
  std::lock_guard<std::mutex> lock(mu);
  auto it = made.find(file);
  if (it == made.end()) it = made.emplace(file, WriteMovie(SampleMovieSpec(file))).first;
  return it->second;
}

}  // namespace testsupport

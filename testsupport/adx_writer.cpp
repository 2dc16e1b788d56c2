/*
 * Renders lists of notes as 16-bit mono samples, has FFmpeg encode them as ADX and collects the
 * muxed file in a byte vector instead of on disk. WriteAdx is the one path to encoded bytes:
 * Samples makes the wave, Encoder::Open sets up codec, muxer and memory output, and
 * Encoder::Encode sends the blocks, flushes and finishes the file. Encode relies on the contexts,
 * frame and packet that a successful Open leaves behind. The second half gives music files 0 to 38
 * their pitch, length and loop flag and renders them by the same path.
 */
#include "testsupport/adx_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {

namespace {

constexpr int kBlockSamples = 32;

// The muxer rewrites the header's sample count at the end, so the output seeks.
struct MemoryOut {
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
};

// Overwrites from pos and grows the vector only when the data runs past its end, so a header field
// rewritten after a seek back leaves the rest in place. With 100 bytes held and pos 12, a 4-byte
// write keeps the size at 100 and moves pos to 16.
int WriteOut(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<MemoryOut*>(opaque);
  if (m->bytes.size() < size_t(m->pos) + size_t(size)) m->bytes.resize(size_t(m->pos) + size_t(size));
  std::memcpy(m->bytes.data() + m->pos, buf, size_t(size));
  m->pos += size;
  return size;
}

int64_t SeekOut(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemoryOut*>(opaque);
  // A size query must not move pos, so it returns before the offset is worked out.
  if (whence == AVSEEK_SIZE) return int64_t(m->bytes.size());
  if (whence == SEEK_CUR) offset += m->pos;
  if (whence == SEEK_END) offset += int64_t(m->bytes.size());
  if (offset < 0) return -1;
  m->pos = offset;
  return offset;
}

std::vector<int16_t> Samples(const AdxMusic& music) {
  std::vector<int16_t> s;
  for (const AdxNote& n : music.notes) {
    const auto frames = static_cast<size_t>(std::lround(n.seconds * music.rate));
    for (size_t i = 0; i < frames; ++i) {
      // The phase starts at 0 in each note because i counts within the note, not the whole file.
      const double v = n.hz > 0 ? std::sin(2.0 * M_PI * n.hz * double(i) / music.rate) : 0.0;
      // Amplitude has to stay within 1 for the result to fit int16_t; at 0.5 the peak is 16383.5,
      // rounded to 16384.
      s.push_back(static_cast<int16_t>(std::lround(v * music.amplitude * 32767.0)));
    }
  }
  return s;
}

struct Encoder {
  AVCodecContext* codec = nullptr;
  AVFormatContext* mux = nullptr;
  AVIOContext* io = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  MemoryOut out;

  // Also cleans up after an Open that stopped halfway, since pointers not yet set are null and
  // these calls accept that. The buffer is freed through io because FFmpeg may have replaced the
  // one Open allocated, and avio_context_free does not free it.
  ~Encoder() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&codec);
    avformat_free_context(mux);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  bool Open(const AdxMusic& m) {
    const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_ADPCM_ADX);
    if (!c || !(codec = avcodec_alloc_context3(c))) return false;
    codec->sample_fmt = AV_SAMPLE_FMT_S16;
    codec->sample_rate = int(m.rate);
    av_channel_layout_default(&codec->ch_layout, m.channels);
    // One tick is one sample, which lets Encode use the sample index as pts.
    codec->time_base = AVRational{1, int(m.rate)};
    if (avcodec_open2(codec, c, nullptr) < 0) return false;
    if (avformat_alloc_output_context2(&mux, nullptr, "adx", nullptr) < 0) return false;
    auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
    // io keeps the address of out, so the Encoder must stay where it is while io lives.
    io = buffer ? avio_alloc_context(buffer, 4096, 1, &out, nullptr, WriteOut, SeekOut) : nullptr;
    if (!io) return false;
    io->seekable = AVIO_SEEKABLE_NORMAL;
    mux->pb = io;
    mux->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* st = avformat_new_stream(mux, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, codec) < 0) return false;
    st->time_base = codec->time_base;
    frame = av_frame_alloc();
    pkt = av_packet_alloc();
    return frame && pkt && avformat_write_header(mux, nullptr) >= 0;
  }

  // Moves every packet that is ready from the encoder to the muxer. EAGAIN (more input wanted) and
  // EOF (flush complete) both end the loop as success; other errors fail the encode.
  bool Drain() {
    for (;;) {
      const int r = avcodec_receive_packet(codec, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      pkt->stream_index = 0;
      // avformat_write_header may have changed the stream's time base, so it is read from the
      // stream here.
      av_packet_rescale_ts(pkt, codec->time_base, mux->streams[0]->time_base);
      if (av_write_frame(mux, pkt) < 0) return false;
      av_packet_unref(pkt);
    }
  }

  bool Encode(const std::vector<int16_t>& mono, int channels) {
    const size_t frames = mono.size();
    frame->nb_samples = kBlockSamples;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = codec->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
      return false;
    for (size_t at = 0; at < frames; at += kBlockSamples) {
      // The encoder may still hold a reference to the last block's buffer; this gives the frame
      // its own copy before it is overwritten.
      if (av_frame_make_writable(frame) < 0) return false;
      frame->pts = int64_t(at);
      auto* dst = reinterpret_cast<int16_t*>(frame->data[0]);
      // Interleaves the mono sample into each channel. 70 samples make three blocks, the last
      // holding 6 samples and 26 zeros.
      for (size_t i = 0; i < kBlockSamples; ++i)
        for (int c = 0; c < channels; ++c) dst[i * size_t(channels) + size_t(c)] = at + i < frames ? mono[at + i] : 0;
      if (avcodec_send_frame(codec, frame) < 0 || !Drain()) return false;
    }
    // The null frame starts the flush, and its packets must be written before the trailer. The
    // trailer also pushes out what io still buffers, so the bytes are complete only after it.
    return avcodec_send_frame(codec, nullptr) >= 0 && Drain() && av_write_trailer(mux) >= 0;
  }
};

}  // namespace

std::vector<uint8_t> WriteAdx(const AdxMusic& music) {
  av_log_set_level(AV_LOG_ERROR);  // the muxer's note on the encoder's missing timestamps
  Encoder e;
  if (music.channels < 1 || music.channels > 2 || !e.Open(music) || !e.Encode(Samples(music), music.channels)) {
    std::fprintf(stderr, "WriteAdx: FFmpeg could not encode %u Hz, %u channels\n", music.rate, music.channels);
    return {};
  }
  return e.out.bytes;
}

std::vector<uint8_t> AdxTone(double hz, double seconds, uint16_t channels, uint32_t rate) {
  AdxMusic m;
  m.rate = rate;
  m.channels = channels;
  m.notes = {{hz, seconds}};
  return WriteAdx(m);
}

uint32_t AdxSampleCount(const std::vector<uint8_t>& f) {
  // Covers the empty vector of a failed WriteAdx; the count itself is the big-endian word at byte
  // 12.
  if (f.size() < 16) return 0;
  return uint32_t(f[12]) << 24 | uint32_t(f[13]) << 16 | uint32_t(f[14]) << 8 | f[15];
}

std::vector<uint8_t> WriteBrokenAdx(const AdxMusic& music, AdxFault fault) {
  if (fault == AdxFault::kNotAdx) {
    const std::string text = "This is a text file, not music.\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  std::vector<uint8_t> f = WriteAdx(music);
  // Both sizes are at most the present one, so the file is only ever cut and an empty one stays
  // empty.
  f.resize(fault == AdxFault::kTruncated ? f.size() / 2 : std::min<size_t>(f.size(), 20));
  return f;
}

// ---- the sample data tree's music -----------------------------------------------------------------

namespace {

constexpr int kFiles = 39;
constexpr uint32_t kSampleRate = 24000;

bool Once(int file) { return file == 15 || file == 18 || file >= 33; }

}  // namespace

// The three ranges do not overlap: 100 to 190 Hz for files 0 to 18, 200 to 330 Hz for 19 to 32 and
// 400 to 500 Hz for 33 to 38. A change to one step must keep them apart.
double SampleMusicFrequency(int file) {
  if (file < 0 || file >= kFiles) return 0;
  // Recurses once, as file - 19 lies in 0 to 13: file 20 gives 2 x 105 = 210 Hz.
  if (file >= 19 && file <= 32) return 2.0 * SampleMusicFrequency(file - 19);
  if (file >= 33) return 400.0 + 20.0 * (file - 33);
  return 100.0 + 5.0 * file;
}

// Whole seconds of whole-hertz tones: every file holds whole cycles and whole blocks, so a loop
// joins without a click or a gap.
double SampleMusicSeconds(int file) {
  if (file < 0 || file >= kFiles) return 0;
  // At 24000 Hz these are 72000 and 96000 samples, or 2250 and 3000 blocks of 32.
  return Once(file) ? 3.0 : 4.0;
}

bool SampleMusicLoops(int file) { return file >= 0 && file < kFiles && !Once(file); }

std::vector<uint8_t> WriteSampleMusic(int file) {
  if (file < 0 || file >= kFiles) return {};
  AdxMusic m;
  m.rate = kSampleRate;
  m.notes = {{SampleMusicFrequency(file), SampleMusicSeconds(file)}};
  return WriteAdx(m);
}

}  // namespace testsupport

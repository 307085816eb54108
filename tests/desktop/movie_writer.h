// Writes tiny movie files for the movie tests with FFmpeg's own encoders:
// MPEG-4 pictures (raw RGB when that encoder is missing) and 16-bit PCM
// sound in an AVI file, each picture's colour chosen by the test.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Defaults describe half a second of movie: 10 pictures at 20 fps, 32 x 20 pixels. The default
// colour tests y < 10 whatever the height, so it splits the picture into a red top and a blue
// bottom only at the default height of 20.
struct TestMovie {
  int width = 32, height = 20;
  int frames = 10;
  int fps = 20;
  bool video = true;
  bool sound = true;
  // The colour (0xRRGGBB) of pixel (x, y) in picture `frame`.
  std::function<uint32_t(int frame, int x, int y)> colour = [](int, int, int y) {
    return y < 10 ? 0xFF0000u : 0x0000FFu;
  };
};

namespace movie_writer_detail {

// Owns the codec context and frees it on destruction. The stream belongs to the format context and
// is freed with it.
struct Encoder {
  AVCodecContext* ctx = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&ctx); }
};

// Sends one frame, or nullptr to flush the encoder, then writes every packet the encoder has
// ready. Timestamps are moved from the codec's time base to the stream's, because the muxer may
// change the stream's time base when it writes the header. Returns false if either the send or a
// write fails.
inline bool Drain(AVFormatContext* out, Encoder& e, AVFrame* frame) {
  if (avcodec_send_frame(e.ctx, frame) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  while (avcodec_receive_packet(e.ctx, pkt) == 0) {
    av_packet_rescale_ts(pkt, e.ctx->time_base, e.stream->time_base);
    pkt->stream_index = e.stream->index;
    if (av_interleaved_write_frame(out, pkt) < 0) {
      av_packet_free(&pkt);
      return false;
    }
  }
  av_packet_free(&pkt);
  return true;
}

}  // namespace movie_writer_detail

inline bool WriteTestMovie(const std::string& path, const TestMovie& m) {
  using movie_writer_detail::Drain;
  using movie_writer_detail::Encoder;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return false;
  Encoder video, audio;
  bool ok = true;
  // Integer division: at 20 fps this gives 1102 samples, not 1102.5, so 10 frames carry 11020
  // samples, just under 500 ms.
  const int samplesPerFrame = 22050 / m.fps;

  if (m.video) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // When MPEG-4 is missing, rawvideo is used with BGR24 instead of YUV420P.
    bool raw = codec == nullptr;
    if (raw) codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    video.stream = avformat_new_stream(out, nullptr);
    video.ctx = avcodec_alloc_context3(codec);
    video.ctx->width = m.width;
    video.ctx->height = m.height;
    video.ctx->time_base = AVRational{1, m.fps};
    video.ctx->framerate = AVRational{m.fps, 1};
    video.ctx->pix_fmt = raw ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    // A key picture every 5 pictures.
    video.ctx->gop_size = 5;
    // A fixed quantiser of 2 keeps the decoded colours close enough for the tests' tolerances.
    video.ctx->flags |= AV_CODEC_FLAG_QSCALE;
    video.ctx->global_quality = FF_QP2LAMBDA * 2;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) video.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = ok && avcodec_open2(video.ctx, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(video.stream->codecpar, video.ctx) >= 0;
    video.stream->time_base = video.ctx->time_base;
  }
  if (ok && m.sound) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    audio.stream = avformat_new_stream(out, nullptr);
    audio.ctx = avcodec_alloc_context3(codec);
    audio.ctx->sample_rate = 22050;
    audio.ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio.ctx->ch_layout, 1);
    audio.ctx->time_base = AVRational{1, 22050};
    ok = avcodec_open2(audio.ctx, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(audio.stream->codecpar, audio.ctx) >= 0;
    audio.stream->time_base = audio.ctx->time_base;
  }
  // Records whether the output file was opened, so that cleanup closes it only in that case.
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  bool opened = ok;
  ok = ok && avformat_write_header(out, nullptr) >= 0;

  AVFrame* picture = av_frame_alloc();
  AVFrame* sound = av_frame_alloc();
  SwsContext* sws = nullptr;
  if (ok && m.video) {
    picture->format = video.ctx->pix_fmt;
    picture->width = m.width;
    picture->height = m.height;
    ok = av_frame_get_buffer(picture, 0) >= 0;
    // Converts the test's RGB24 bytes into the encoder's pixel format at the same size, using
    // nearest-point sampling.
    sws = sws_getContext(m.width, m.height, AV_PIX_FMT_RGB24, m.width, m.height, video.ctx->pix_fmt,
                         SWS_POINT, nullptr, nullptr, nullptr);
    ok = ok && sws;
  }
  if (ok && m.sound) {
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = 22050;
    av_channel_layout_default(&sound->ch_layout, 1);
    sound->nb_samples = samplesPerFrame;
    ok = av_frame_get_buffer(sound, 0) >= 0;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(m.width) * m.height * 3);
  for (int i = 0; ok && i < m.frames; ++i) {
    if (m.video) {
      for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
          uint32_t c = m.colour(i, x, y);
          uint8_t* p = &rgb[(static_cast<size_t>(y) * m.width + x) * 3];
          p[0] = static_cast<uint8_t>(c >> 16);
          p[1] = static_cast<uint8_t>(c >> 8);
          p[2] = static_cast<uint8_t>(c);
        }
      ok = av_frame_make_writable(picture) >= 0;
      const uint8_t* src[1] = {rgb.data()};
      int stride[1] = {m.width * 3};
      sws_scale(sws, src, stride, 0, m.height, picture->data, picture->linesize);
      // Pictures are numbered in 1/fps units, so picture i starts at i * 50 ms at 20 fps.
      picture->pts = i;
      ok = ok && Drain(out, video, picture);
    }
    if (ok && m.sound) {
      ok = av_frame_make_writable(sound) >= 0;
      auto* s = reinterpret_cast<int16_t*>(sound->data[0]);
      // A square wave of +-8000 with a 50-sample period (25 high, 25 low), which is 441 Hz at
      // 22050 Hz; k restarts at 0 in each frame.
      for (int k = 0; k < samplesPerFrame; ++k) s[k] = static_cast<int16_t>((k % 50) < 25 ? 8000 : -8000);
      // Sound timestamps count samples from the start of the movie, continuing across frames.
      sound->pts = static_cast<int64_t>(i) * samplesPerFrame;
      ok = ok && Drain(out, audio, sound);
    }
  }
  // A null frame flushes pictures the encoder still holds; this must happen before the trailer is
  // written.
  if (ok && m.video) ok = Drain(out, video, nullptr);
  if (ok && m.sound) ok = Drain(out, audio, nullptr);
  if (ok) ok = av_write_trailer(out) >= 0;
  // Cleanup runs on failure too, freeing whatever was allocated.
  sws_freeContext(sws);
  av_frame_free(&picture);
  av_frame_free(&sound);
  if (opened) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

/*
 * Decodes a movie file with FFmpeg. Open builds a State holding the demuxer, a video decoder and,
 * when sound is wanted and the mixer's format has an FFmpeg equivalent, an audio decoder and a
 * resampler. The State is moved into the object only once every part is ready, so a failed Open
 * leaves the decoder closed and every accessor answering 0 or false. NextPicture reads packets
 * only as the video decoder asks for them. Audio packets met on the way are decoded at once into
 * the movie sound queue, so sound is queued as fast as pictures are read. Rewind seeks to the
 * start and flushes what the decoders hold.
 */
#include "movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <SDL_audio.h>

#include "sdl_audio.h"

namespace host {

struct MovieDecoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AudioFormat output;
  AVSampleFormat outputSamples = AV_SAMPLE_FMT_NONE;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::vector<uint8_t> soundBuffer;
  // Once set, NextPicture answers false instead of reading again; only Rewind clears it.
  bool inputEnded = false;  // every packet read, the video decoder drained
  // Time of the last picture; a frame without a timestamp is placed one frameMs after it.
  double lastTimeMs = 0;
  // 40 ms, that is 25 pictures a second, until Open reads the stream's rate.
  double frameMs = 40;

  // The FFmpeg free functions accept null members, so a State left by a half-finished Open is torn
  // down like a complete one.
  ~State() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }
};

namespace {

// Finds the stream's decoder, copies the stream parameters into it and opens it; any failure frees
// the context and answers null.
AVCodecContext* OpenDecoder(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  // Lets the decoder read packet timestamps in the stream's own time base.
  context->pkt_timebase = stream->time_base;
  return context;
}

// Only packed (interleaved) formats are produced, so the resampler writes a single output plane;
// any other SDL format answers NONE and the movie plays silently.
AVSampleFormat SampleFormatFor(uint16_t sdlFormat) {
  switch (sdlFormat) {
    case AUDIO_U8: return AV_SAMPLE_FMT_U8;
    case AUDIO_S16SYS: return AV_SAMPLE_FMT_S16;
    case AUDIO_S32SYS: return AV_SAMPLE_FMT_S32;
    case AUDIO_F32SYS: return AV_SAMPLE_FMT_FLT;
    default: return AV_SAMPLE_FMT_NONE;
  }
}

}  // namespace

MovieDecoder::MovieDecoder() = default;
MovieDecoder::~MovieDecoder() = default;

void MovieDecoder::Close() { state.reset(); }

bool MovieDecoder::Open(const char* path, bool sound) {
  // Reopening drops the previous movie first, even when the new file then fails.
  Close();
  if (!path) return false;
  av_log_set_level(AV_LOG_ERROR);
  auto s = std::make_unique<State>();
  // Playlists and similar formats could otherwise name further files or
  // network addresses for the decoder to open.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int opened = avformat_open_input(&s->format, path, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  // Returning here lets the State's destructor close the opened input.
  if (avformat_find_stream_info(s->format, nullptr) < 0) return false;

  s->videoStream = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->videoStream < 0) return false;
  AVStream* videoStream = s->format->streams[s->videoStream];
  s->video = OpenDecoder(videoStream);
  // Width, Height and every picture's size come from these values, so both must be positive.
  if (!s->video || s->video->width <= 0 || s->video->height <= 0) return false;
  AVRational rate = av_guess_frame_rate(s->format, videoStream, nullptr);
  // For example, 30000/1001 frames a second gives 1000 × 1001 / 30000 ≈ 33.37 ms a picture.
  if (rate.num > 0 && rate.den > 0) s->frameMs = 1000.0 * rate.den / rate.num;

  if (sound && GetAudioFormat(s->output)) {
    s->outputSamples = SampleFormatFor(s->output.sdlFormat);
    // Passing the video stream as related stream prefers the sound that belongs to that picture.
    s->audioStream = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoStream, nullptr, 0);
    if (s->audioStream >= 0 && s->outputSamples != AV_SAMPLE_FMT_NONE) {
      s->audio = OpenDecoder(s->format->streams[s->audioStream]);
      AVChannelLayout layout;
      av_channel_layout_default(&layout, s->output.channels);
      // The resampler converts from the decoder's layout, sample format and rate to the device's
      // channels, format and frequency.
      if (s->audio &&
          (swr_alloc_set_opts2(&s->resampler, &layout, s->outputSamples, s->output.frequency,
                               &s->audio->ch_layout, s->audio->sample_fmt, s->audio->sample_rate, 0,
                               nullptr) < 0 ||
           swr_init(s->resampler) < 0)) {
        // Resets the resampler to null, which the check below turns into silence.
        swr_free(&s->resampler);
      }
      av_channel_layout_uninit(&layout);
    }
    // A movie whose sound cannot be decoded plays silently.
    if (!s->resampler) {
      avcodec_free_context(&s->audio);
      s->audioStream = -1;
    }
  }

  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return false;
  state = std::move(s);
  return true;
}

// Valid whenever state exists, because Open keeps a State only with an opened video decoder.
int MovieDecoder::Width() const { return state ? state->video->width : 0; }
int MovieDecoder::Height() const { return state ? state->video->height : 0; }

double MovieDecoder::DurationMs() const {
  // The container's duration is in microseconds, so 90,500,000 becomes 90,500 ms.
  if (!state || state->format->duration == AV_NOPTS_VALUE || state->format->duration < 0) return 0;
  return state->format->duration / 1000.0;
}

double MovieDecoder::FrameMs() const { return state ? state->frameMs : 0; }

bool MovieDecoder::NextPicture(std::vector<uint8_t>& rgba, double& timeMs) {
  if (!state) return false;
  State& s = *state;
  for (;;) {
    int got = avcodec_receive_frame(s.video, s.frame);
    if (got == 0) {
      AVFrame* f = s.frame;
      // Frames without a size carry no picture and are skipped.
      if (f->width <= 0 || f->height <= 0) {
        av_frame_unref(f);
        continue;
      }
      // The cached scaler is reused while the frame's size and format stay the same; it always
      // scales to the decoder's size, so every picture has Width x Height pixels.
      s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                      s.video->width, s.video->height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
      if (!s.scaler) {
        av_frame_unref(f);
        return false;
      }
      rgba.resize(static_cast<size_t>(s.video->width) * s.video->height * 4);
      uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
      // A stride of exactly four bytes a pixel leaves no padding between rows.
      int strides[4] = {s.video->width * 4, 0, 0, 0};
      sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
      AVStream* stream = s.format->streams[s.videoStream];
      int64_t pts = f->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // For example, pts 3000 with start 0 in a 1/90000 time base gives 3000 / 90000 × 1000 ≈
        // 33.3 ms.
        s.lastTimeMs = (pts - start) * av_q2d(stream->time_base) * 1000.0;
      } else {
        s.lastTimeMs += s.frameMs;
      }
      timeMs = s.lastTimeMs;
      av_frame_unref(f);
      return true;
    }
    // Once the decoder has been drained, EAGAIN also ends the movie; any other error code ends it
    // at once.
    if (got != AVERROR(EAGAIN) || s.inputEnded) return false;  // the end, or a broken stream

    // The decoder wants more: read the next packet of either stream.
    if (av_read_frame(s.format, s.packet) < 0) {
      // No more input: the decoder gives up the pictures it still holds.
      avcodec_send_packet(s.video, nullptr);
      // The loop continues to receive the pictures the flush releases, until the decoder reports
      // its end.
      s.inputEnded = true;
      continue;
    }
    // Packets of any other stream are only released below.
    if (s.packet->stream_index == s.videoStream) {
      avcodec_send_packet(s.video, s.packet);
    } else if (s.packet->stream_index == s.audioStream && s.audio) {
      if (avcodec_send_packet(s.audio, s.packet) == 0) {
        // The frame buffer is free here, because the video decoder has just reported it had
        // nothing to give.
        while (avcodec_receive_frame(s.audio, s.frame) == 0) {
          // An upper bound on the samples this frame yields, including what the resampler still
          // buffers.
          int room = swr_get_out_samples(s.resampler, s.frame->nb_samples);
          if (room > 0) {
            s.soundBuffer.resize(static_cast<size_t>(room) * s.output.bytesPerFrame);
            uint8_t* out[1] = {s.soundBuffer.data()};
            int made = swr_convert(s.resampler, out, room, const_cast<const uint8_t**>(s.frame->extended_data),
                                   s.frame->nb_samples);
            // QueueMovieSound drops the whole block when the queue is full.
            if (made > 0) QueueMovieSound(s.soundBuffer.data(), static_cast<size_t>(made) * s.output.bytesPerFrame);
          }
          av_frame_unref(s.frame);
        }
      }
    }
    // Each packet is released after use, so the next av_read_frame gets an empty one.
    av_packet_unref(s.packet);
  }
}

bool MovieDecoder::Rewind() {
  if (!state) return false;
  State& s = *state;
  // Stream -1 makes the target a container time; BACKWARD lands on a key frame at or before it.
  if (av_seek_frame(s.format, -1, s.format->start_time != AV_NOPTS_VALUE ? s.format->start_time : 0,
                    AVSEEK_FLAG_BACKWARD) < 0) {
    return false;
  }
  // Flushing drops pictures and samples decoded before the seek, and swr_init empties the
  // resampler's buffer.
  avcodec_flush_buffers(s.video);
  if (s.audio) avcodec_flush_buffers(s.audio);
  if (s.resampler) swr_init(s.resampler);
  s.inputEnded = false;
  s.lastTimeMs = 0;
  return true;
}

}  // namespace host

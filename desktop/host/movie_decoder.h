// Movie decoder: a movie file's pictures and sound, over FFmpeg's libraries.
//
// Opens the file (local files only: a movie cannot make the decoder fetch
// or read anything else), decodes its best video stream into RGBA pictures
// of the movie's size, top row first, each with its time from the movie's
// start, and hands the sound decoded on the way, converted to the mixer
// device's format, to the movie sound queue of host/sdl_audio.h. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class MovieDecoder {
 public:
  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens the movie; with `sound` its sound (if any) is decoded too and
  // queued for the mixer. False when the file holds no decodable picture.
  bool Open(const char* path, bool sound);
  void Close();
  int Width() const;
  int Height() const;
  // The movie's length in milliseconds; 0 when the file does not tell.
  double DurationMs() const;
  // How long one picture stays, from the movie's frame rate.
  double FrameMs() const;
  // Decodes the next picture into rgba (Width x Height x 4 bytes) and its
  // time in milliseconds from the start; false at the end of the movie.
  bool NextPicture(std::vector<uint8_t>& rgba, double& timeMs);
  // Goes back to the beginning; false when the file cannot seek.
  bool Rewind();

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace host

#include "movie_player.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_window.h"
#include "host/movie_decoder.h"
#include "host/sdl_audio.h"
#include "input_device.h"
#include "music.h"
#include "opengl_prismel.h"
#include "runtime/binding.h"
#include "runtime/host_paths.h"
#include "runtime/packed_media.h"
#include "runtime/program_control.h"

MovieRect FitMovie(int sw, int sh, int cw, int ch) {
  MovieRect r;
  if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) return r;
  double scale = std::min(static_cast<double>(cw) / sw, static_cast<double>(ch) / sh);
  r.width = static_cast<int>(sw * scale);
  r.height = static_cast<int>(sh * scale);
  r.x = (cw - r.width) / 2;
  r.y = (ch - r.height) / 2;
  return r;
}

namespace {

// Draws the pictures into the renderer's window with its context, leaving
// the renderer's OpenGL state as it found it.
class MovieScreen {
 public:
  MovieScreen(int width, int height) : width(width), height(height) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  ~MovieScreen() {
    glDeleteTextures(1, &texture);
    glPopAttrib();
  }
  MovieScreen(const MovieScreen&) = delete;
  MovieScreen& operator=(const MovieScreen&) = delete;

  // Draws the picture fitted into a client area of cw x ch.
  void Draw(const uint8_t* rgba, int cw, int ch) {
    MovieRect r = FitMovie(width, height, cw, ch);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glViewport(0, 0, cw, ch);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, cw, ch, 0, -1, 1);  // y downwards, as the window counts
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(r.x, r.y);
    glTexCoord2f(1, 0);
    glVertex2i(r.x + r.width, r.y);
    glTexCoord2f(1, 1);
    glVertex2i(r.x + r.width, r.y + r.height);
    glTexCoord2f(0, 1);
    glVertex2i(r.x, r.y + r.height);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }

 private:
  int width, height;
  GLuint texture = 0;
};

}  // namespace

void DrawMoviePicture(const uint8_t* rgba, int width, int height, int cw, int ch) {
  if (!rgba || width <= 0 || height <= 0) return;
  MovieScreen screen(width, height);
  screen.Draw(rgba, cw, ch);
}

namespace {

// How long the end of a movie waits for its queued sound, at most.
constexpr double kSoundTailMs = 2000;

// A key that gives a character, or a mouse button, is down now.
bool UserInputHeld() {
  if (!Input) return false;
  Input->UpdateKeyboard();
  for (int code = 0; code < 255; ++code) {
    if ((Input->KeyState[code] & 0x80) && Input->ScanCodeToChar(code) != 0) return true;
  }
  return Input->AnyMouseButton() != 0;
}

// A key newly went down, or a mouse button is down.
bool UserStopped() { return Input && (Input->AnyKey() || Input->AnyMouseButton()); }

}  // namespace

int PlayMovieFile(EngineString& name, int loop) {
  char resolved[MediaArchive::kPathSize] = {};
  if (!OpenPackedMedia(MusicPackRecord, name.CStr(), resolved)) return 3;
  name.Reserve(256);
  name = resolved;
  std::string path;
  if (!Renderer || !Renderer->Window || !morvane::ResolveHostPath(resolved, path)) return 3;

  bool sound = host::OpenMovieSound();
  host::MovieDecoder movie;
  if (!movie.Open(path.c_str(), sound)) {
    host::CloseMovieSound();
    return 3;
  }

  // A key or button still down from before must not end the movie at once.
  while (UserInputHeld()) {
  }
  if (Input) Input->AnyKey();  // forget the released key

  {
    host::Window* window = Renderer->Window;
    MovieScreen screen(movie.Width(), movie.Height());
    std::vector<uint8_t> picture;
    double pictureMs = 0;
    bool pending = movie.NextPicture(picture, pictureMs);
    // Once the last picture is shown it stays for one picture's time.
    double endMs = -1;
    double start = ReadClockMs();
    while (pending || endMs >= 0) {
      if (UserStopped()) break;
      RestartMusicIfDue();
      if (Renderer->PumpMessages() == 0) ExitProgram();
      double now = ReadClockMs() - start;
      if (!pending) {
        // The sound still queued plays out too (for a little while at most).
        bool soundLeft = host::QueuedMovieSound() > 0 && now < endMs + kSoundTailMs;
        if (now < endMs || soundLeft) {
          SleepMs(1);
          continue;
        }
        endMs = -1;
        if (loop && movie.Rewind()) {
          host::ClearMovieSound();
          pending = movie.NextPicture(picture, pictureMs);
          start = ReadClockMs();
        }
        continue;
      }
      if (pictureMs > now) {
        SleepMs(1);
        continue;
      }
      int cw = 0, ch = 0;
      host::GetWindowClientSize(window, cw, ch);
      screen.Draw(picture.data(), cw, ch);
      host::SwapBuffers(window);
      double shownMs = pictureMs;
      pending = movie.NextPicture(picture, pictureMs);
      if (!pending) endMs = shownMs + movie.FrameMs();
    }
  }
  host::CloseMovieSound();
  return 0;
}

void PLAYMOVIE(const EngineString& name) {
  EngineString copy(name);
  PlayMovieFile(copy, 0);
}

void LOOPMOVIE(const EngineString& name) {
  EngineString copy(name);
  PlayMovieFile(copy, 1);
}

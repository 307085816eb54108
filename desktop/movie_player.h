// Movies: a movie file played fitted into the program's window.
//
// The picture is scaled by the larger factor at which it still fits the
// window's client area, keeps its shape and is centred; its sound plays
// along on the mixer (over any music, which keeps looping). The program
// waits while the movie plays: it ends with the movie, or at once when a key
// or a mouse button goes down. No frame of the program is presented
// meanwhile. Names go through the music archive record. Relies on the
// renderer's window and OpenGL context, the input object, the music, and
// host/movie_decoder.h.
#pragma once

#include <cstdint>

#include "runtime/engine_string.h"

struct MovieRect {
  int x = 0, y = 0;  // from the client area's top-left corner
  int width = 0, height = 0;
};

// Where a movie of sw x sh lands in a client area of cw x ch; empty when
// either size is not positive.
MovieRect FitMovie(int sw, int sh, int cw, int ch);

// Draws a picture (RGBA, top row first) fitted into a client area of
// cw x ch with the current OpenGL context, the bars black; presents nothing.
// The renderer's OpenGL state is left as it was.
void DrawMoviePicture(const uint8_t* rgba, int width, int height, int cw, int ch);

// Resolves the name in place and plays the movie (again and again while
// `loop` is set) until it ends or a key or mouse button stops it: 0, or 3
// when nothing could be played.
int PlayMovieFile(EngineString& name, int loop);
// PlayMovieFile on a copy of the name, once or looping.
void PLAYMOVIE(const EngineString& name);
void LOOPMOVIE(const EngineString& name);

/*
 * Each movie entry point prints one notice that movies play only on the desktop; PlayMovieFile
 * then returns 0.
 */
#include "movie_player.h"

#include <cstdio>

namespace {
void SayMoviesAreDesktopOnly() { std::puts("PLAYMOVIE + LOOPMOVIE only on Win32"); }
}  // namespace

int PlayMovieFile(EngineString&, int) {
  SayMoviesAreDesktopOnly();
  return 0;
}
void PLAYMOVIE(const EngineString&) { SayMoviesAreDesktopOnly(); }
void LOOPMOVIE(const EngineString&) { SayMoviesAreDesktopOnly(); }

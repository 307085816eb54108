// Movies do not play on the handheld: the commands say so on standard
// output. PlayMovieFile answers 0 (the desktop answers 3 for nothing played).
#pragma once

#include "runtime/engine_string.h"

int PlayMovieFile(EngineString& name, int loop);
void PLAYMOVIE(const EngineString& name);
void LOOPMOVIE(const EngineString& name);

// The runtime's static tables. They live in this one translation unit so that
// they are constructed at program start in the order written here and
// destroyed at exit in the reverse order: the command-line text goes first,
// then the INI table is written back, the file channels are closed, the
// line-data store is flushed, and the loaded libraries are released last.
// Keep the order.
#include "engine_string.h"
#include "file_channels.h"
#include "ini_files.h"
#include "library_binder.h"
#include "line_data.h"

// ---- 1. library cache (LibraryCache) ----
LibraryCache Libraries;

// ---- 2. line-data store (LineFileCache) ----
LineFileCache LineFiles;

// ---- 3. the 8 file channels (FileChannel) ----
FileChannelTable FileChannels;

// ---- 4. INI table (IniTable) ----
IniTable GlobalIni;

// ---- 5. command-line text ----
EngineString CommandLineText;

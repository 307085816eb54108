// The runtime's static tables. They live in this one translation unit so that
// they are constructed at program start in the order written here and
// destroyed at exit in the reverse order: the command-line text goes first,
// then the INI table is written back, the file channels are closed, the
// line-data store is flushed, and the loaded libraries are released last.
// Keep the order.
#include "engine_string.h"

// ---- 1. library cache (LibraryCache) ----

// ---- 2. line-data store (LineFileCache) ----

// ---- 3. the 8 file channels (FileChannel) ----

// ---- 4. INI table (IniTable) ----

// ---- 5. command-line text ----
EngineString CommandLineText;

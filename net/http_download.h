// The HTTP download command: one HTTP/1.0 GET, the answer's body saved to a
// file.
//
// Uses the socket layer on its own (a counted start and stop around the
// transfer), on a blocking stream socket, so a running network session is
// left undisturbed. The header is skipped up to its first empty line (a line
// end, any carriage returns, a line end), found also when it is split across
// reads; status, redirects and lengths are not looked at. The command blocks
// until the server closes the connection, or until it has waited
// kHttpIdleTimeoutMs for the next byte: a server that never answers or never
// closes ends the download with 0, the file keeping what had arrived by
// then. The output file is opened once the
// connection is made, the way the program opens it (PlatformOpenDownloadFile):
// the desktop deletes the old file and creates the new one as the runtime's
// file commands do, the handheld looks the name up without case and empties
// the file it finds; neither opens it through a link.
#pragma once

#include "../runtime/engine_string.h"

constexpr int kHttpIdleTimeoutMs = 30000;

// 1 when the request went out and the server closed the connection in order;
// 0 when the socket layer, the name lookup, the connection, the request write
// or a read failed, when no byte came for idleTimeoutMs, or when host and
// path (over 4032 characters together) or the file name (over 1023) are too
// long to be used.
double DownloadHttpFile(const EngineString& host, const EngineString& path, double port,
                        const EngineString& fileName, int idleTimeoutMs = kHttpIdleTimeoutMs);

// The header scan on its own: feeds one block, keeping the count of line ends
// across blocks. Returns the offset in the block where the body begins, or -1
// while the header goes on.
struct HttpHeaderScanner {
  int lineEnds = 0;
  bool ended = false;
  long Feed(const char* block, long size);
};

// The HTTP header scan over blocks cut at arbitrary points: the body begins
// at the same byte however the answer is split, and never outside a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "http_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the block length, as reads of any size may come.
  size_t step = 1 + data[0] % 64;
  const char* text = reinterpret_cast<const char*>(data + 1);
  long total = static_cast<long>(size - 1);

  HttpHeaderScanner whole;
  long bodyWhole = whole.Feed(text, total);
  if (bodyWhole < -1 || bodyWhole > total) std::abort();

  HttpHeaderScanner pieces;
  long bodyPieces = -1;
  for (long at = 0; at < total; at += static_cast<long>(step)) {
    long len = total - at < static_cast<long>(step) ? total - at : static_cast<long>(step);
    long r = pieces.Feed(text + at, len);
    if (r < -1 || r > len) std::abort();
    if (r >= 0 && bodyPieces < 0) {
      bodyPieces = at + r;
      break;
    }
  }
  if (bodyWhole != bodyPieces || whole.ended != pieces.ended) std::abort();
  return 0;
}

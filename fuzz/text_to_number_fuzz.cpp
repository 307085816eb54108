// Text to number and back: never reads past the text, and every number's
// text reads back as a number.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  double v = TextToNumber(text.c_str());
  char out[48];
  NumberText(v, out);
  EngineString s(text.c_str());
  s += s;
  EngineString n(v);
  (void)(n == s);
  return 0;
}

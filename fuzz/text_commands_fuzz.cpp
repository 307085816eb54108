// Text commands on arbitrary texts and numbers: no read or write outside a
// text, no endless loop, every result a properly terminated text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine_array.h"
#include "maths.h"
#include "text_commands.h"

namespace {

// Takes one double's worth of raw bytes from the front of the input and moves the cursor past
// them. With fewer than sizeof(double) bytes left it returns 0 and leaves data and size as they
// were, so every later call also returns 0.
double TakeNumber(const uint8_t*& data, size_t& size) {
  double v = 0;
  if (size >= sizeof v) {
    std::memcpy(&v, data, sizeof v);
    data += sizeof v;
    size -= sizeof v;
  }
  return v;
}

// Traps when the characters before the first zero byte outnumber Length(), that is, when the
// stored text runs past its own recorded length.
void ExpectTerminated(const EngineString& s) {
  if (std::strlen(s.CStr()) > static_cast<size_t>(s.Length())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const double a = TakeNumber(data, size);
  const double b = TakeNumber(data, size);
  const double c = TakeNumber(data, size);
  std::string input(reinterpret_cast<const char*>(data), size);
  // Three texts separated by the byte 0x01.
  std::string parts[3];
  // Splits at up to two 0x01 bytes. With none, the whole input becomes parts[0] and the other two
  // stay empty. In parts[2], anything from a third 0x01 onward is dropped. Example: "ab\x01c"
  // gives text "ab", find "c" and an empty replacement.
  for (int i = 0, p = 0; i < 3; ++i) {
    size_t q = input.find('\x01', p);
    parts[i] = input.substr(p, q == std::string::npos ? std::string::npos : q - p);
    if (q == std::string::npos) break;
    p = static_cast<int>(q + 1);
  }
  // Building from c_str() cuts each part at its first zero byte.
  const EngineString text(parts[0].c_str()), find(parts[1].c_str()), replacement(parts[2].c_str());

  ExpectTerminated(ExtractSubText(text, a, b));
  (void)FindText(text, find);
  ExpectTerminated(ReplaceText(text, find, replacement));
  ExpectTerminated(UpperCaseText(text));
  ExpectTerminated(MakeCharText(a));
  EngineArray<EngineString> pieces;
  const double n = SplitText(text, pieces, find);
  // The count SplitText returns must match the number of pieces it stored.
  if (n != pieces.extent1) __builtin_trap();
  for (int i = 0; i < pieces.extent1; ++i) ExpectTerminated(pieces.At(i));
  const EngineString formatted = FormatNumber(a, b, c);
  if (formatted.Length() > 511) __builtin_trap();
  // By now data points past the three numbers, so only the text bytes are hex-encoded.
  ExpectTerminated(HexText(data, static_cast<int>(size)));
  EngineString trimmed(text);
  TrimControlChars(trimmed);
  ExpectTerminated(trimmed);
  (void)FindAnyChar(text.CStr(), find.CStr());
  (void)SkipCharSet(text.CStr(), find.CStr());
  (void)FastSineDeg(a);
  (void)IntegerModulo(a, b);
  return 0;
}

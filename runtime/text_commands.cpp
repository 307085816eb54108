/*
 * Implements the text commands on EngineString and C strings. Each returns a fresh EngineString
 * and leaves its inputs unchanged, except TrimControlChars, which shortens its argument in place.
 * Numeric arguments arrive as doubles and go through the morvane conversions before any indexing.
 * Case changes and hex digits work byte by byte, with no locale.
 */
#include "text_commands.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "binding.h"
#include "growable_array.h"
#include "numbers.h"

// Takes the binding's answer at static initialisation; TrimControlChars reads it on every call.
bool TrimHighBytesAsControl = !PlatformCharsUnsigned();

namespace {

// Copies exactly n bytes and writes the terminator itself, so src may point into the middle of a
// longer text.
EngineString TextOfBytes(const char* src, size_t n) {
  EngineString out;
  char* buffer = out.GetBuffer(static_cast<unsigned>(n));
  std::memcpy(buffer, src, n);
  buffer[n] = 0;
  out.RecountLength();
  return out;
}

}  // namespace

EngineString ExtractSubText(const EngineString& text, double start, double count) {
  EngineString result;
  if (std::isnan(start) || std::isnan(count)) return result;
  const double length = static_cast<double>(text.length);
  // A run past the end is shortened to reach it: with length 5, start 3 and count 10, count
  // becomes 2 and the last two characters are returned.
  if (morvane::ToInt64(start + count) > length) count = length - start;
  if (count <= 0 || start < 0 || start > length) return result;
  const int64_t from = morvane::ToInt64(start);
  int64_t n = morvane::ToInt64(count);
  if (n > static_cast<int64_t>(length) - from) n = static_cast<int64_t>(length) - from;
  return TextOfBytes(text.CStr() + from, static_cast<size_t>(n));
}

double FindText(const char* text, const char* pattern) {
  // Null texts count as empty, so an empty pattern is found at position 0.
  if (!text) text = "";
  if (!pattern) pattern = "";
  const char* hit = std::strstr(text, pattern);
  return hit ? static_cast<double>(hit - text) : -1.0;
}
double FindText(const char* text, const EngineString& pattern) { return FindText(text, pattern.CStr()); }
double FindText(const EngineString& text, const char* pattern) { return FindText(text.CStr(), pattern); }
double FindText(const EngineString& text, const EngineString& pattern) { return FindText(text.CStr(), pattern.CStr()); }

EngineString ReplaceText(EngineString text, const EngineString& find, const EngineString& replacement) {
  const char* source = text.CStr();
  const char* pattern = find.CStr();
  const size_t findLength = std::strlen(pattern);
  // An empty search text would match everywhere without advancing.
  if (findLength == 0) return text;

  std::string out;
  const char* pos = source;
  while (const char* hit = std::strstr(pos, pattern)) {
    out.append(pos, static_cast<size_t>(hit - pos));
    out.append(replacement.CStr());
    // Resumes after the match in the source, so inserted replacements are never rescanned: "aaa"
    // with "aa" replaced by "b" gives "ba".
    pos = hit + findLength;
  }
  // pos still at the start means nothing matched, so the unchanged text is returned.
  if (pos == source) return EngineString(text);
  out.append(pos);
  return EngineString(out.c_str());
}

EngineString UpperCaseText(const EngineString& text) {
  EngineString out(text);
  // Only ASCII letters change; bytes 128..255 are copied as they are.
  for (uint32_t i = 0; i < out.length; ++i)
    if (out.buffer[i] >= 'a' && out.buffer[i] <= 'z') out.buffer[i] = static_cast<char>(out.buffer[i] - 'a' + 'A');
  return out;
}

EngineString LowerCaseText(const EngineString& text) {
  EngineString out(text);
  for (uint32_t i = 0; i < out.length; ++i)
    if (out.buffer[i] >= 'A' && out.buffer[i] <= 'Z') out.buffer[i] = static_cast<char>(out.buffer[i] - 'A' + 'a');
  return out;
}

double GetCharCode(const EngineString& text) {
  if (text.length == 0) return 0;
  // Read as unsigned, so byte 200 gives 200 rather than a negative code.
  return static_cast<unsigned char>(text.CStr()[0]);
}

EngineString MakeCharText(double code) {
  if (!(code > -32769.0 && code < 32768.0)) return EngineString();
  // Keeps the low byte of the two's complement value: 321 and -191 both give 65.
  const int c = morvane::ToInt(code) & 0xFF;
  if (c == 0) return EngineString();
  const char text[2] = {static_cast<char>(c), 0};
  return EngineString(text);
}

double SplitText(EngineString text, EngineArray<EngineString>& pieces, const EngineString& delimiters) {
  pieces.Dimension(0, 0, 0, 0);
  GrowableArray<EngineString> found(128, 512);
  const char* set = delimiters.CStr();
  const char* p = text.CStr();
  const char* end = p + std::strlen(p);
  // ",,a,,b," split at "," gives "a" and "b", a count of 2; with an empty delimiter set, a
  // non-empty text becomes one piece.
  while (p < end) {
    p += std::strspn(p, set);  // delimiters before a piece give no piece
    if (p >= end) break;
    const size_t n = std::strcspn(p, set);
    found.Add(TextOfBytes(p, n));
    p += n;
    if (p < end) ++p;
  }
  pieces.Dimension(found.Count(), 0, 0, 0);
  for (int i = 0; i < found.Count(); ++i) pieces.At(i) = std::move(found[i]);
  return found.Count();
}

EngineString HexText(const unsigned char* bytes, int n) {
  EngineString out;
  // The text of more than about two thousand million bytes cannot be held.
  if (n <= 0 || bytes == nullptr || n >= 0x7FFFFF00) return out;
  static const char kDigits[] = "0123456789ABCDEF";
  char* buffer = out.GetBuffer(2u * static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    buffer[2 * i] = kDigits[bytes[i] >> 4];
    buffer[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  buffer[2 * static_cast<size_t>(n)] = 0;
  out.RecountLength();
  return out;
}

EngineString FormatNumber(double width, double decimals, double value) {
  constexpr int kMostCharacters = 511;  // the block holds 512 bytes with the NUL
  int w = morvane::ToInt(width);
  int d = morvane::ToInt(decimals);
  if (w > kMostCharacters) w = kMostCharacters;
  if (w < -kMostCharacters) w = -kMostCharacters;
  if (d < 0) d = 0;
  if (d > kMostCharacters) d = kMostCharacters;
  char format[32];
  // Width 8 and decimals 2 build "%8.2f", so 3.14159 gives "    3.14"; width -8 builds "%-8.2f",
  // which is left-aligned.
  std::snprintf(format, sizeof format, "%%%d.%df", w, d);

  EngineString out;
  char* buffer = out.GetBuffer(256);
  // Bounded by the block's capacity, so longer output is cut.
  std::snprintf(buffer, out.capacity, format, value);
  out.RecountLength();
  return out;
}

void TrimControlChars(EngineString& text) {
  // Strips from the end up to the first non-control byte: "ab\r\n" becomes "ab", and a text made
  // only of control bytes becomes empty.
  while (text.length > 0) {
    const unsigned char last = static_cast<unsigned char>(text.buffer[text.length - 1]);
    const bool control = last <= 31 || (TrimHighBytesAsControl && last >= 128);
    if (!control) break;
    text.buffer[--text.length] = 0;
  }
}

const char* FindAnyChar(const char* text, const char* set) {
  if (!text || !set) return nullptr;
  // strcspn stops at the terminator when nothing matches, so an empty set also gives null.
  const char* hit = text + std::strcspn(text, set);
  return *hit ? hit : nullptr;
}

const char* SkipCharSet(const char* text, const char* set) {
  if (!text) return nullptr;
  const char* hit = text + (set ? std::strspn(text, set) : 0);
  return *hit ? hit : nullptr;
}

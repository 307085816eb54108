/*
 * Implements EngineString, a length-counted, NUL-terminated byte string, together with the
 * number-to-text and text-to-number conversions and the comparisons the game language uses. A
 * buffer is either the shared empty text with capacity 0 or a heap block from Reserve, which
 * always rounds past the requested length so a terminator fits. Release frees only heap blocks.
 * SetCharAt writes bytes without recounting, so the recorded length can run past the first NUL.
 * For that reason, copies and string appends copy up to that NUL and zero-fill the rest.
 * Comparisons answer 1.0 or 0.0 as doubles.
 */
#include "engine_string.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "binding.h"

const char EngineString::SharedEmpty[1] = {0};

namespace {

const char kEmptyText[1] = {0};

bool PointsInto(const char* p, const char* block, uint32_t size) {
  // Compared as integers: the pointer may belong to another object entirely.
  auto pv = reinterpret_cast<uintptr_t>(p);
  auto bv = reinterpret_cast<uintptr_t>(block);
  // An empty block (size 0) contains no pointer, so the shared empty text never counts as inside.
  return pv >= bv && pv < bv + size;
}

// Writes at most 32 bytes, terminator included.
int IntText(int value, char* out) { return std::snprintf(out, 32, "%d", value); }

}  // namespace

// NaN and the infinities get fixed words. Everything else comes from the binding's
// PlatformNumberText and is then tidied: ".0" becomes "0", and a trailing point is dropped, so
// "12." gives "12". Returns the length.
int NumberText(double value, char* out) {
  if (std::isnan(value)) return static_cast<int>(std::strlen(std::strcpy(out, "nan")));
  if (std::isinf(value)) return static_cast<int>(std::strlen(std::strcpy(out, value < 0 ? "-inf" : "inf")));

  PlatformNumberText(value, out);
  int n = static_cast<int>(std::strlen(out));
  if (std::strcmp(out, ".0") == 0) {
    std::strcpy(out, "0");
    return 1;
  }
  if (n > 0 && out[n - 1] == '.') out[--n] = 0;
  return n;
}

namespace morvane {

void TenDigitNumberText(double value, char* out) {
  // Ten correctly rounded significant digits and the decimal exponent after
  // rounding; the text is then laid out from the digits themselves.
  char sci[40];
  // "%.9e" gives one digit before the point and nine after, so 1234.5 gives "1.234500000e+03".
  std::snprintf(sci, sizeof sci, "%.9e", value);
  const char* p = sci;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Digits the formatter did not give read as zeros.
  char digits[10] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
  int nd = 0;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && nd < 10) digits[nd++] = *p;
  int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;
  if (value == 0) exponent = 0;

  char* o = out;
  if (negative) *o++ = '-';
  // Exponents -1 to 9 are written plainly. 1234.5 has intDigits 4, which gives "1234", a point and
  // the digits up to the last non-zero one: "1234.5". For 0.5, intDigits is 0 and the text is
  // "0.5". Ten integer digits leave no point.
  if (exponent >= -1 && exponent <= 9) {
    int intDigits = exponent + 1;  // 0 for values below 1
    if (intDigits == 0) *o++ = '0';
    for (int i = 0; i < intDigits; ++i) *o++ = digits[i];
    if (intDigits < 10) {
      *o++ = '.';
      int last = 9;
      while (last >= intDigits && digits[last] == '0') --last;
      for (int i = intDigits; i <= last; ++i) *o++ = digits[i];
    }
  } else {
    *o++ = digits[0];
    *o++ = '.';
    int last = 9;
    while (last >= 1 && digits[last] == '0') --last;
    for (int i = 1; i <= last; ++i) *o++ = digits[i];
    // Other exponents keep one leading digit and a signed three-digit exponent: 1.5e20 gives
    // "1.5e+020".
    o += std::snprintf(o, 16, "e%c%03d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  }
  *o = 0;
}

// Text with `precision` significant digits, clamped to 1..17. The '#' flag keeps the point and
// trailing zeros so they can be trimmed here. At precision 3, 0.5 goes from "0.500" to ".5" (the
// leading zero is dropped), and 2 goes from "2.00" to "2".
void FormatNumberText(double value, int precision, char* out) {
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  int n = std::snprintf(out, 32, "%-#.*g", precision, value);
  if (n < 0) {
    out[0] = 0;
    return;
  }
  char* text = out[0] == '-' ? out + 1 : out;
  if (text[0] == '0' && text[1] == '.') std::memmove(text, text + 1, std::strlen(text));
  char* e = std::strchr(out, 'e');
  if (!e) {
    size_t len = std::strlen(out);
    while (len > 2 && out[len - 1] == '0') out[--len] = 0;
    if (len > 0 && out[len - 1] == '.') out[--len] = 0;
  } else if (e > out && e[-1] == '.') {
    std::memmove(e - 1, e, std::strlen(e) + 1);
  }
}

}  // namespace morvane

double TextToNumber(const char* text) {
  if (!text) return 0;
  // Only a plain decimal number counts: no hexadecimal, no inf or nan words
  // (apart from the texts this type itself writes for them).
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  // These words go straight to strtod, so "-inf" and "nan" parse as such.
  if (std::strncmp(p, "inf", 3) == 0 || std::strncmp(p, "nan", 3) == 0) return std::strtod(start, nullptr);
  const char* q = p;
  bool any = false;
  while (*q >= '0' && *q <= '9') ++q, any = true;
  if (*q == '.') {
    ++q;
    while (*q >= '0' && *q <= '9') ++q, any = true;
  }
  // No digit at all, as in "", "." or "abc", gives 0.
  if (!any) return 0;
  // An 'e' counts only when digits follow it: "1e" and "1e+" both read as 1.
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      q = e;
    }
  }
  // Only the scanned prefix reaches strtod, so "0x10" reads as 0 and "1.5abc" as 1.5. Longer
  // numbers use a heap copy, and a failed allocation gives 0.
  char local[128];
  size_t n = static_cast<size_t>(q - start);
  if (n < sizeof local) {
    std::memcpy(local, start, n);
    local[n] = 0;
    return std::strtod(local, nullptr);
  }
  char* heap = static_cast<char*>(std::malloc(n + 1));
  if (!heap) return 0;
  std::memcpy(heap, start, n);
  heap[n] = 0;
  double v = std::strtod(heap, nullptr);
  std::free(heap);
  return v;
}

// ---------------------------------------------------------------------------

void EngineString::Release() {
  // The shared empty text is never freed.
  if (buffer && buffer != SharedEmpty) delete[] buffer;
}

EngineString::EngineString(const char* src) {
  if (!src) src = kEmptyText;
  AssignText(src, static_cast<uint32_t>(std::strlen(src)));
}

// Copies up to the first NUL within the recorded length and zero-fills the rest, so the copy keeps
// the same length but bytes past an inner NUL become 0.
EngineString::EngineString(const EngineString& other) {
  Reserve(other.length);
  uint32_t n = static_cast<uint32_t>(strnlen(other.CStr(), other.length));
  std::memcpy(buffer, other.CStr(), n);
  std::memset(buffer + n, 0, other.length - n + 1);
  length = other.length;
}

EngineString::EngineString(EngineString&& other) noexcept
    : buffer(other.buffer), capacity(other.capacity), length(other.length) {
  // The moved-from string is left empty on the shared text, and can still be reused or destroyed.
  other.buffer = const_cast<char*>(SharedEmpty);
  other.capacity = 0;
  other.length = 0;
}

EngineString::EngineString(int value) { *this = value; }
EngineString::EngineString(float value) { *this = static_cast<double>(value); }
EngineString::EngineString(double value) { *this = value; }

EngineString::~EngineString() {
  Release();
  buffer = nullptr;
  capacity = 0;
  length = 0;
}

void EngineString::AssignText(const char* src, uint32_t n) {
  if (PointsInto(src, buffer, capacity)) {
    // Assigning a part of our own text: the block can only be large enough.
    std::memmove(buffer, src, n);
  } else {
    Reserve(n);
    std::memcpy(buffer, src, n);
  }
  buffer[n] = 0;
  length = n;
}

EngineString& EngineString::operator=(const char* src) {
  if (!src) src = kEmptyText;
  AssignText(src, static_cast<uint32_t>(std::strlen(src)));
  return *this;
}

EngineString& EngineString::operator=(const EngineString& other) {
  if (this == &other) {
    // Self-assignment only makes sure the block is longer than the length; Reserve keeps the text.
    Reserve(length);
    return *this;
  }
  uint32_t n = static_cast<uint32_t>(strnlen(other.CStr(), other.length));
  Reserve(other.length);
  std::memcpy(buffer, other.CStr(), n);
  std::memset(buffer + n, 0, other.length - n + 1);
  length = other.length;
  return *this;
}

EngineString& EngineString::operator=(EngineString&& other) noexcept {
  if (this != &other) {
    Release();
    buffer = other.buffer;
    capacity = other.capacity;
    length = other.length;
    other.buffer = const_cast<char*>(SharedEmpty);
    other.capacity = 0;
    other.length = 0;
  }
  return *this;
}

EngineString& EngineString::operator=(int value) {
  // Afterwards the block holds more than 64 bytes, which is enough for any int text.
  Reserve(64);
  length = static_cast<uint32_t>(IntText(value, buffer));
  return *this;
}

EngineString& EngineString::operator=(float value) { return *this = static_cast<double>(value); }

EngineString& EngineString::operator=(double value) {
  Reserve(64);
  length = static_cast<uint32_t>(NumberText(value, buffer));
  return *this;
}

// Grows to the next multiple of 512 above n, so the terminator always fits: n = 511 gives 512 and
// n = 600 gives 1024. Only the old text up to its first NUL moves over. An n of 0xFFFFFE00 or more
// would round past 32 bits, so it throws instead.
void EngineString::Reserve(unsigned n) {
  if (capacity > n) return;
  if (n >= 0xFFFFFE00u) throw std::bad_alloc();
  uint32_t newCapacity = (n & ~511u) + 512u;
  char* block = new char[newCapacity];
  if (buffer == SharedEmpty || buffer == nullptr || capacity == 0) {
    block[0] = 0;
  } else {
    size_t old = strnlen(buffer, capacity);
    std::memcpy(block, buffer, old);
    block[old] = 0;
  }
  Release();
  buffer = block;
  capacity = newCapacity;
}

char* EngineString::GetBuffer(unsigned n) {
  Reserve(n);
  return buffer;
}

// Sets the length to the text up to the first NUL in the block; Truncate relies on this after
// writing a NUL.
void EngineString::RecountLength() {
  length = capacity ? static_cast<uint32_t>(strnlen(buffer, capacity)) : 0;
  if (capacity && length == capacity) {
    // Nothing terminated the text inside the block: keep the invariant.
    length = capacity - 1;
    buffer[length] = 0;
  }
}

// A zero length reads as empty even when the block still holds bytes.
const char* EngineString::CStr() const { return (length == 0 || !buffer) ? kEmptyText : buffer; }

// Allocates exactly n + 1 bytes, without Reserve's rounding to 512.
void EngineString::AssignExact(const char* src) {
  if (!src) src = kEmptyText;
  size_t n = std::strlen(src);
  char* block = new char[n + 1];
  std::memcpy(block, src, n + 1);
  Release();
  buffer = block;
  capacity = static_cast<uint32_t>(n + 1);
  length = static_cast<uint32_t>(n);
}

// Bounds are checked against capacity, not length, so bytes past the text inside the block can be
// read. The sign follows the platform's char.
int EngineString::CharAt(int i) const {
  if (length == 0 || i < 0 || static_cast<uint32_t>(i) >= capacity) return 0;
  if (PlatformCharsUnsigned()) return static_cast<unsigned char>(buffer[i]);
  return static_cast<signed char>(buffer[i]);
}

// The length is not changed: a 0 written inside the text shortens what C-string readers see, but
// not the recorded length.
void EngineString::SetCharAt(int i, int ch) {
  if (i < 0 || static_cast<uint32_t>(i) >= capacity) return;
  buffer[i] = static_cast<char>(ch & 0xFF);
}

// Indices outside the block do nothing; otherwise the text ends at i and the length is recounted.
void EngineString::Truncate(int i) {
  if (i < 0 || static_cast<uint32_t>(i) >= capacity) return;
  buffer[i] = 0;
  RecountLength();
}

double EngineString::ToNumber() const { return TextToNumber(CStr()); }

// The new length is set before Reserve so the block grows to hold it. A source inside the block is
// re-based because Reserve may move the block.
void EngineString::AppendBytes(const char* src, uint32_t n) {
  // The source may lie inside our own block (s += s): remember where.
  bool inside = PointsInto(src, buffer, capacity);
  size_t offset = inside ? static_cast<size_t>(src - buffer) : 0;
  uint32_t oldLength = length;
  length = oldLength + n;
  Reserve(length);
  if (inside) src = buffer + offset;
  std::memmove(buffer + oldLength, src, n);
  buffer[length] = 0;
}

EngineString& EngineString::operator+=(const char* src) {
  if (!src) return *this;
  uint32_t n = static_cast<uint32_t>(std::strlen(src));
  bool inside = PointsInto(src, buffer, capacity);
  size_t offset = inside ? static_cast<size_t>(src - buffer) : 0;
  // A raw text goes after the first NUL, which can lie before the recorded
  // length when SetCharAt wrote one inside the text.
  uint32_t end = capacity ? static_cast<uint32_t>(strnlen(buffer, capacity)) : 0;
  length += n;
  Reserve(length > end + n ? length : end + n);
  if (inside) src = buffer + offset;
  std::memmove(buffer + end, src, n);
  buffer[end + n] = 0;
  return *this;
}

EngineString& EngineString::operator+=(const EngineString& other) {
  // Copies up to the other's recorded length (stopping at a NUL inside it);
  // works when other is this string itself.
  uint32_t n = static_cast<uint32_t>(strnlen(other.CStr(), other.length));
  uint32_t recorded = other.length;
  uint32_t oldLength = length;
  uint32_t total = oldLength + recorded;
  // Reserve runs before other.CStr() is read, so when other is this string the read uses the grown
  // block.
  Reserve(total);
  std::memmove(buffer + oldLength, other.CStr(), n);
  // Bytes from the other's inner NUL up to its recorded end are written as zeros, plus the
  // terminator.
  std::memset(buffer + oldLength + n, 0, recorded - n + 1);
  length = total;
  return *this;
}

EngineString& EngineString::operator+=(int value) {
  char text[32];
  int n = IntText(value, text);
  AppendBytes(text, static_cast<uint32_t>(n));
  return *this;
}

EngineString& EngineString::operator+=(float value) { return *this += static_cast<double>(value); }

EngineString& EngineString::operator+=(double value) {
  char text[48];
  int n = NumberText(value, text);
  AppendBytes(text, static_cast<uint32_t>(n));
  return *this;
}

// ---------------------------------------------------------------------------

int CompareText(const EngineString& a, const char* b) { return std::strcmp(a.CStr(), b ? b : kEmptyText); }

// Compares the text's numeric value; a NaN on either side gives 0, the same as equal.
double CompareTextNumber(const EngineString& a, double b) {
  double v = a.ToNumber();
  if (v < b) return -1;
  if (v > b) return 1;
  return 0;
}

double GetTextLength(const EngineString& s) { return s.Length(); }

double GetNumberTextLength(double value) {
  char text[48];
  return NumberText(value, text);
}

EngineString operator+(const EngineString& a, const EngineString& b) {
  EngineString r(a);
  r += b;
  return r;
}
EngineString operator+(const EngineString& a, const char* b) {
  EngineString r(a);
  r += b;
  return r;
}
EngineString operator+(const char* a, const EngineString& b) {
  EngineString r(a);
  r += b;
  return r;
}
EngineString Concat(const char* a, const char* b) {
  EngineString r(a);
  r += b;
  return r;
}

namespace {
int Cmp(const char* a, const char* b) { return std::strcmp(a ? a : kEmptyText, b ? b : kEmptyText); }
}  // namespace

// Only == also requires equal recorded lengths. The other relations compare the text up to the
// first NUL, and a null text counts as empty.
double operator==(const EngineString& a, const EngineString& b) {
  return (a.length == b.length && Cmp(a.CStr(), b.CStr()) == 0) ? 1.0 : 0.0;
}
double operator!=(const EngineString& a, const EngineString& b) { return Cmp(a.CStr(), b.CStr()) != 0 ? 1.0 : 0.0; }
double operator<(const EngineString& a, const EngineString& b) { return Cmp(a.CStr(), b.CStr()) < 0 ? 1.0 : 0.0; }
double operator>(const EngineString& a, const EngineString& b) { return Cmp(a.CStr(), b.CStr()) > 0 ? 1.0 : 0.0; }
double operator<=(const EngineString& a, const EngineString& b) { return Cmp(a.CStr(), b.CStr()) <= 0 ? 1.0 : 0.0; }
double operator>=(const EngineString& a, const EngineString& b) { return Cmp(a.CStr(), b.CStr()) >= 0 ? 1.0 : 0.0; }
double operator==(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) == 0 ? 1.0 : 0.0; }
double operator!=(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) != 0 ? 1.0 : 0.0; }
double operator<(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) < 0 ? 1.0 : 0.0; }
double operator>(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) > 0 ? 1.0 : 0.0; }
double operator<=(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) <= 0 ? 1.0 : 0.0; }
double operator>=(const EngineString& a, const char* b) { return Cmp(a.CStr(), b) >= 0 ? 1.0 : 0.0; }
double operator==(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) == 0 ? 1.0 : 0.0; }
double operator!=(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) != 0 ? 1.0 : 0.0; }
double operator<(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) < 0 ? 1.0 : 0.0; }
double operator>(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) > 0 ? 1.0 : 0.0; }
double operator<=(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) <= 0 ? 1.0 : 0.0; }
double operator>=(const char* a, const EngineString& b) { return Cmp(a, b.CStr()) >= 0 ? 1.0 : 0.0; }
double TextEqual(const char* a, const char* b) { return Cmp(a, b) == 0 ? 1.0 : 0.0; }
double TextNotEqual(const char* a, const char* b) { return Cmp(a, b) != 0 ? 1.0 : 0.0; }
double TextLess(const char* a, const char* b) { return Cmp(a, b) < 0 ? 1.0 : 0.0; }
double TextGreater(const char* a, const char* b) { return Cmp(a, b) > 0 ? 1.0 : 0.0; }
double TextLessEqual(const char* a, const char* b) { return Cmp(a, b) <= 0 ? 1.0 : 0.0; }
double TextGreaterEqual(const char* a, const char* b) { return Cmp(a, b) >= 0 ? 1.0 : 0.0; }

namespace engine_string_detail {
// Op codes: 0 ==, 1 !=, 2 <, 3 >, 4 <=, and any other value >=.
double NumberRelation(double l, double r, int op) {
  switch (op) {
    case 0: return l == r ? 1.0 : 0.0;
    case 1: return l != r ? 1.0 : 0.0;
    case 2: return l < r ? 1.0 : 0.0;
    case 3: return l > r ? 1.0 : 0.0;
    case 4: return l <= r ? 1.0 : 0.0;
    default: return l >= r ? 1.0 : 0.0;
  }
}
}  // namespace engine_string_detail

// EngineString: the one text type of the command interface.
//
// A NUL-terminated single-byte buffer with its capacity and recorded length.
// A default-constructed string points at the shared static empty text; any
// other construction or assignment owns a block whose size is a multiple of
// 512. Numbers become text with 10 significant digits (see NumberText) and
// text becomes a number by its leading decimal number (see TextToNumber).
// Relations return 1.0 or 0.0 as every truth value of the language does.
// Relies on nothing but the C library.
#pragma once

#include <cstdint>
#include <type_traits>

class EngineString {
 public:
  static const char SharedEmpty[1];

  EngineString() = default;
  EngineString(const char* src);
  EngineString(const EngineString& other);
  EngineString(EngineString&& other) noexcept;
  EngineString(int value);
  EngineString(float value);
  EngineString(double value);
  ~EngineString();

  EngineString& operator=(const char* src);
  EngineString& operator=(const EngineString& other);
  EngineString& operator=(EngineString&& other) noexcept;
  EngineString& operator=(int value);
  EngineString& operator=(float value);
  EngineString& operator=(double value);

  EngineString& operator+=(const char* src);
  EngineString& operator+=(const EngineString& other);
  EngineString& operator+=(int value);
  EngineString& operator+=(float value);
  EngineString& operator+=(double value);

  // Makes room for n characters and the NUL: the capacity becomes the next
  // multiple of 512 strictly above n unless it is already above n.
  void Reserve(unsigned n);
  // Reserve(n) and hand out the buffer for direct writing; call RecountLength.
  char* GetBuffer(unsigned n);
  void RecountLength();
  const char* CStr() const;
  int Length() const { return static_cast<int>(length); }
  unsigned Capacity() const { return capacity; }
  const char* Buffer() const { return buffer; }
  // Replaces the block by one of exactly strlen + 1 bytes.
  void AssignExact(const char* src);
  // Character access; indexes outside the block read 0 and write nothing.
  int CharAt(int i) const;
  void SetCharAt(int i, int ch);
  void Truncate(int i);
  double ToNumber() const;

  // Raw fields, for the few routines that fill a string directly.
  char* buffer = const_cast<char*>(SharedEmpty);
  uint32_t capacity = 0;
  uint32_t length = 0;

 private:
  void Release();
  void AssignText(const char* src, uint32_t n);
  void AppendBytes(const char* src, uint32_t n);
};

// The number rules shared by strings, data statements and the commands.
// NumberText writes the 10-significant-digit text of value into out (at least
// 32 bytes) and returns its length.
// The binding chooses the rule (PlatformNumberText) from the two below.
int NumberText(double value, char* out);

namespace morvane {
// The desktop's rule: ten correctly rounded significant digits laid out
// plainly for exponents -1..9, else as d.ddde+XXX; trailing zeros dropped.
void TenDigitNumberText(double value, char* out);
// The handheld's rule: printf's "%-#.*g" at the precision, "0." before the
// point shortened to "." and trailing zeros (without an exponent) dropped;
// out holds at least 32 bytes.
void FormatNumberText(double value, int precision, char* out);
}  // namespace morvane
// The value of the longest leading decimal number of the text; 0 when the
// text does not begin with one.
double TextToNumber(const char* text);

int CompareText(const EngineString& a, const char* b);
double CompareTextNumber(const EngineString& a, double b);
double GetTextLength(const EngineString& s);
double GetNumberTextLength(double value);

// Concatenation. Where an EngineString is an operand it is operator+,
// otherwise the plain function Concat with the operands in the same order.
template <class N>
concept EngineNumber = std::is_same_v<N, int> || std::is_same_v<N, float> || std::is_same_v<N, double>;

EngineString operator+(const EngineString& a, const EngineString& b);
EngineString operator+(const EngineString& a, const char* b);
EngineString operator+(const char* a, const EngineString& b);
template <EngineNumber N>
EngineString operator+(const EngineString& a, N b) { EngineString r(a); r += b; return r; }
template <EngineNumber N>
EngineString operator+(N a, const EngineString& b) { EngineString r(a); r += b; return r; }
EngineString Concat(const char* a, const char* b);
template <EngineNumber N>
EngineString Concat(N a, const char* b) { EngineString r(a); r += b; return r; }
template <EngineNumber N>
EngineString Concat(const char* a, N b) { EngineString r(a); r += b; return r; }

// Relations between texts (byte-wise, as strcmp).
double operator==(const EngineString& a, const EngineString& b);
double operator!=(const EngineString& a, const EngineString& b);
double operator<(const EngineString& a, const EngineString& b);
double operator>(const EngineString& a, const EngineString& b);
double operator<=(const EngineString& a, const EngineString& b);
double operator>=(const EngineString& a, const EngineString& b);
double operator==(const EngineString& a, const char* b);
double operator!=(const EngineString& a, const char* b);
double operator<(const EngineString& a, const char* b);
double operator>(const EngineString& a, const char* b);
double operator<=(const EngineString& a, const char* b);
double operator>=(const EngineString& a, const char* b);
double operator==(const char* a, const EngineString& b);
double operator!=(const char* a, const EngineString& b);
double operator<(const char* a, const EngineString& b);
double operator>(const char* a, const EngineString& b);
double operator<=(const char* a, const EngineString& b);
double operator>=(const char* a, const EngineString& b);
double TextEqual(const char* a, const char* b);
double TextNotEqual(const char* a, const char* b);
double TextLess(const char* a, const char* b);
double TextGreater(const char* a, const char* b);
double TextLessEqual(const char* a, const char* b);
double TextGreaterEqual(const char* a, const char* b);

// Relations between a text and a number: the text's value against the number.
// A relation with NaN is false except !=.
namespace engine_string_detail {
double NumberRelation(double left, double right, int op);  // op: 0 == 1 != 2 < 3 > 4 <= 5 >=
}

#define MORVANE_TEXT_NUMBER_RELATION(OPNAME, FNNAME, OPCODE)                                         \
  template <EngineNumber N>                                                                          \
  double OPNAME(const EngineString& a, N b) {                                                        \
    return engine_string_detail::NumberRelation(a.ToNumber(), static_cast<double>(b), OPCODE);      \
  }                                                                                                  \
  template <EngineNumber N>                                                                          \
  double OPNAME(N a, const EngineString& b) {                                                        \
    return engine_string_detail::NumberRelation(static_cast<double>(a), b.ToNumber(), OPCODE);      \
  }                                                                                                  \
  template <EngineNumber N>                                                                          \
  double FNNAME(const char* a, N b) {                                                                \
    return engine_string_detail::NumberRelation(TextToNumber(a), static_cast<double>(b), OPCODE);   \
  }                                                                                                  \
  template <EngineNumber N>                                                                          \
  double FNNAME(N a, const char* b) {                                                                \
    return engine_string_detail::NumberRelation(static_cast<double>(a), TextToNumber(b), OPCODE);   \
  }

MORVANE_TEXT_NUMBER_RELATION(operator==, TextEqual, 0)
MORVANE_TEXT_NUMBER_RELATION(operator!=, TextNotEqual, 1)
MORVANE_TEXT_NUMBER_RELATION(operator<, TextLess, 2)
MORVANE_TEXT_NUMBER_RELATION(operator>, TextGreater, 3)
MORVANE_TEXT_NUMBER_RELATION(operator<=, TextLessEqual, 4)
MORVANE_TEXT_NUMBER_RELATION(operator>=, TextGreaterEqual, 5)
#undef MORVANE_TEXT_NUMBER_RELATION

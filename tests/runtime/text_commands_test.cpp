/*
 * Tests the runtime's text commands: extracting, finding and replacing text, changing case,
 * character codes, splitting into an EngineArray, hex text, fixed-notation number formatting,
 * trimming trailing control bytes, and scanning for character sets. Positions, counts, widths and
 * codes arrive as doubles, so the cases include fractions, NaN, infinities and values far beyond
 * the int range. Each result is checked through CStr and, where it matters, against Length,
 * Capacity or the shared empty buffer.
 */
#include "text_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies a split result into std::strings so that gtest can compare and print whole vectors. Only
// the first dimension, extent1 entries, is read.
std::vector<std::string> Pieces(EngineArray<EngineString>& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.extent1; ++i) out.emplace_back(a.At(i).CStr());
  return out;
}

}  // namespace

// Starts count from 0, and a start outside the text gives "". A count running past the end is
// clipped, so 2 with 1e18 gives "llo". Start 1.9 with count 2.9 gives "el", the same as 1 and 2,
// and NaN for either value gives "".
TEST(ExtractSubTextTest, ClipsToTheText) {
  const struct {
    double start, count;
    const char* expected;
  } cases[] = {
      {1, 3, "ell"},   {3, 10, "lo"},   {5, 1, ""},      {-1, 3, ""},    {0, 0, ""},     {0, 5, "hello"},
      {0, -2, ""},     {6, 1, ""},      {1.9, 2.9, "el"}, {3.5, 3, "l"},  {kNaN, 3, ""},  {1, kNaN, ""},
      {0, kInf, "hello"}, {1e300, 1, ""}, {-1e300, 1e300, ""}, {2, 1e18, "llo"},
  };
  const EngineString text("hello");
  for (const auto& c : cases) {
    const EngineString part = ExtractSubText(text, c.start, c.count);
    EXPECT_STREQ(part.CStr(), c.expected) << c.start << "+" << c.count;
    EXPECT_EQ(part.Length(), static_cast<int>(std::strlen(c.expected)));
  }
  // An empty result from an out-of-range start shares SharedEmpty instead of getting a buffer of
  // its own.
  EXPECT_EQ(ExtractSubText(text, -1, 3).buffer, EngineString::SharedEmpty);
  EXPECT_STREQ(ExtractSubText(EngineString(), 0, 3).CStr(), "");

  // Positions count over the recorded length, past a NUL written inside.
  EngineString holed("hel-o");
  // The NUL goes at index 3, but Length stays 5, so start 4 still reaches "o". The span 1..4 holds
  // "el", then the NUL, then "o", and CStr stops at the NUL.
  holed.SetCharAt(3, 0);
  EXPECT_STREQ(ExtractSubText(holed, 4, 1).CStr(), "o");
  EXPECT_STREQ(ExtractSubText(holed, 1, 4).CStr(), "el");
}

// FindText gives the zero-based position of the first match or -1. An empty pattern is found at 0,
// even in empty text. "aaab" with "ab" gives 2, so a failed partial match does not skip the match
// that follows it.
TEST(FindTextTest, AllOperandPairsAgree) {
  const struct {
    const char* text;
    const char* pattern;
    double expected;
  } cases[] = {{"hello", "ll", 2}, {"hello", "", 0}, {"hello", "xyz", -1}, {"", "a", -1},
               {"", "", 0},        {"aaab", "ab", 2}, {"hello", "hello!", -1}};
  for (const auto& c : cases) {
    const EngineString t(c.text), p(c.pattern);
    EXPECT_EQ(FindText(c.text, c.pattern), c.expected) << c.text << "/" << c.pattern;
    EXPECT_EQ(FindText(c.text, p), c.expected);
    EXPECT_EQ(FindText(t, c.pattern), c.expected);
    EXPECT_EQ(FindText(t, p), c.expected);
  }
  EXPECT_EQ(FindText(EngineString(), EngineString("a")), -1);
  EXPECT_EQ(FindText(static_cast<const char*>(nullptr), "a"), -1);
}

// Matches are replaced left to right without overlap, and the search resumes after the inserted
// text. So "XXXX" with XX replaced by Y gives "YY", and "aaa" with a replaced by aa gives six a's
// and ends.
TEST(ReplaceTextTest, ReplacesEveryOccurrence) {
  const struct {
    const char* text;
    const char* find;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"aXbXc", "X", "YY", "aYYbYYc"},
      {"aXbXc", "X", "Z", "aZbZc"},
      {"aXbXc", "Q", "Z", "aXbXc"},
      {"aXXbXXc", "XX", "", "abc"},         // shorter: the text shrinks
      {"XXXX", "XX", "Y", "YY"},
      {"XaX", "X", "", "a"},
      {"aaa", "a", "aa", "aaaaaa"},         // the replacement holds the search text
      {"abab", "ab", "abab", "abababab"},
      {"", "a", "b", ""},
      {"tail X", "X", "a much longer replacement text", "tail a much longer replacement text"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(ReplaceText(EngineString(c.text), EngineString(c.find), EngineString(c.replacement)).CStr(),
                 c.expected)
        << c.text << " / " << c.find << " -> " << c.replacement;
}

// An empty or default search text returns the input unchanged and the call still ends.
TEST(ReplaceTextTest, EmptySearchTextChangesNothingAndEnds) {
  EXPECT_STREQ(ReplaceText(EngineString("abc"), EngineString(""), EngineString("x")).CStr(), "abc");
  EXPECT_STREQ(ReplaceText(EngineString("abc"), EngineString(), EngineString("")).CStr(), "abc");
}

TEST(ReplaceTextTest, LongTextsGrowPastTheFirstBlock) {
  std::string text(2000, 'x');
  const EngineString out = ReplaceText(EngineString(text.c_str()), EngineString("x"), EngineString("ab"));
  EXPECT_EQ(out.Length(), 4000);
  // No "xa" in the result shows that every one of the 2000 x's was replaced.
  EXPECT_EQ(std::string(out.CStr()).find("xa"), std::string::npos);
}

TEST(CaseTextTest, OnlyAsciiLettersChange) {
  // The bytes 0xE9 and 0xC9 are outside ASCII and stay as they are; the last check shows the input
  // itself is left unchanged.
  const EngineString mixed("aZ09_\xE9\xC9 mIx");
  EXPECT_STREQ(UpperCaseText(mixed).CStr(), "AZ09_\xE9\xC9 MIX");
  EXPECT_STREQ(LowerCaseText(mixed).CStr(), "az09_\xE9\xC9 mix");
  EXPECT_STREQ(mixed.CStr(), "aZ09_\xE9\xC9 mIx");
  EXPECT_STREQ(UpperCaseText(EngineString()).CStr(), "");
}

TEST(CharCodeTest, CodesAndTextsOfOneCharacter) {
  EXPECT_EQ(GetCharCode(EngineString()), 0);
  EXPECT_EQ(GetCharCode(EngineString("")), 0);
  // The first byte is read as unsigned, so 0xC8 gives 200 and not a negative code.
  EXPECT_EQ(GetCharCode(EngineString("\xC8xyz")), 200);
  EXPECT_EQ(GetCharCode(EngineString("A")), 65);

  // Codes are kept within -32768..32767 and the low byte is used, and a zero byte gives "". So 321
  // and -191 give "A", 256 and 0 give "", and -1 and 32767 give 0xFF. 65.9 acts as 65, and values
  // beyond the range, NaN and infinity give "".
  const struct {
    double code;
    const char* expected;
  } cases[] = {{65, "A"}, {321, "A"}, {65.9, "A"}, {0, ""}, {256, ""}, {-1, "\xFF"},
               {-191, "A"}, {32767, "\xFF"}, {32768, ""}, {-32769, ""}, {kNaN, ""}, {kInf, ""}};
  for (const auto& c : cases) EXPECT_STREQ(MakeCharText(c.code).CStr(), c.expected) << c.code;
}

// Any character listed in the delimiters separates pieces. Leading, trailing and repeated
// delimiters produce no empty pieces, and an empty delimiter set leaves the text whole. The count
// comes back as a double.
TEST(SplitTextTest, RunsOfDelimitersGiveNoEmptyPieces) {
  const struct {
    const char* text;
    const char* delimiters;
    std::vector<std::string> expected;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "c"}},
      {"a, b,,c", ", ", {"a", "b", "c"}},
      {",,a,b", ",", {"a", "b"}},
      {"a,b,,", ",", {"a", "b"}},
      {",,,", ",", {}},
      {"", ",", {}},
      {"whole text", ",", {"whole text"}},
      {"no delimiters at all", "", {"no delimiters at all"}},
      {"one;two three", "; ", {"one", "two", "three"}},
  };
  for (const auto& c : cases) {
    EngineArray<EngineString> pieces;
    const double n = SplitText(EngineString(c.text), pieces, EngineString(c.delimiters));
    EXPECT_EQ(n, static_cast<double>(c.expected.size())) << c.text;
    EXPECT_EQ(Pieces(pieces), c.expected) << c.text;
  }
}

TEST(SplitTextTest, ReplacesWhateverTheArrayHeld) {
  EngineArray<EngineString> pieces;
  // The array starts as a filled 4 × 2 array; the split reshapes it into one dimension with
  // extent2 0.
  pieces.Dimension(4, 2, 0, 0);
  pieces.At(3, 1) = "old";
  EXPECT_EQ(SplitText(EngineString("x y"), pieces, EngineString(" ")), 2);
  EXPECT_EQ(pieces.dimensions, 1);
  EXPECT_EQ(pieces.extent2, 0);
  EXPECT_EQ(Pieces(pieces), (std::vector<std::string>{"x", "y"}));
}

TEST(SplitTextTest, ManyPiecesOutgrowTheFirstBlock) {
  std::string text;
  for (int i = 0; i < 700; ++i) text += std::to_string(i) + ",";
  EngineArray<EngineString> pieces;
  // The trailing comma adds no empty piece, so 700 numbers give exactly 700 pieces.
  ASSERT_EQ(SplitText(EngineString(text.c_str()), pieces, EngineString(",")), 700);
  EXPECT_STREQ(pieces.At(0).CStr(), "0");
  EXPECT_STREQ(pieces.At(699).CStr(), "699");
}

TEST(HexTextTest, TwoDigitsPerByteHighNibbleFirst) {
  const unsigned char bytes[] = {0x1F, 0xA0, 0x00, 0xFF};
  // Digits are uppercase, with the high half of each byte first; a zero or negative count, or null
  // bytes, give "".
  EXPECT_STREQ(HexText(bytes, 2).CStr(), "1FA0");
  EXPECT_STREQ(HexText(bytes, 4).CStr(), "1FA000FF");
  EXPECT_STREQ(HexText(bytes, 0).CStr(), "");
  EXPECT_STREQ(HexText(bytes, -3).CStr(), "");
  EXPECT_STREQ(HexText(nullptr, 4).CStr(), "");
}

// A positive width right-aligns and a negative width left-aligns. Fractional widths and decimals
// act as their whole part, negative decimals act as 0, and a narrow width never cuts digits.
// Rounding follows printf, so 2.25 with one decimal gives 2.2 and 2.5 with none gives 2.
TEST(FormatNumberTest, FixedNotationWithWidthAndDecimals) {
  const struct {
    double width, decimals, value;
    const char* expected;
  } cases[] = {
      {8, 2, 3.14159, "    3.14"}, {-6, 1, 2.25, "2.2   "},  {0, 0, 2.5, "2"},      {3, 2, -1234.5, "-1234.50"},
      {5.9, 1.9, 1, "  1.0"},      {4, -3, 7.6, "   8"},    {1, 0, kNaN, "nan"},   {0, 1, -kInf, "-inf"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(FormatNumber(c.width, c.decimals, c.value).CStr(), c.expected)
        << c.width << "." << c.decimals << " " << c.value;
}

// Whatever the inputs, the text fits one 512-byte block: at most 511 characters, with a
// terminating NUL that matches Length.
TEST(FormatNumberTest, HugeWidthsDecimalsAndValuesStayInsideTheBlock) {
  const struct {
    double width, decimals, value;
  } cases[] = {{1e9, 2, 1}, {-1e9, 2, 1}, {2147483647, 2147483647, 1}, {-kInf, kInf, 1},
               {8, 400, 1e308}, {600, 0, -1e308}, {0, 511, 1.0 / 3}, {kNaN, kNaN, 5}};
  for (const auto& c : cases) {
    const EngineString s = FormatNumber(c.width, c.decimals, c.value);
    EXPECT_LE(s.Length(), 511) << c.width << "." << c.decimals;
    EXPECT_EQ(s.Capacity(), 512u);
    EXPECT_EQ(std::strlen(s.CStr()), static_cast<size_t>(s.Length()));
  }
  // A wide field is padded up to what the block can show.
  const EngineString wide = FormatNumber(100000, 0, 7);
  EXPECT_EQ(wide.Length(), 511);
  EXPECT_EQ(wide.CStr()[510], '7');
}

// Trailing bytes below the space are dropped, while 0x7F and inner CR LF stay. When
// TrimHighBytesAsControl is true, trailing bytes of 0x80 and above are dropped too. It is set back
// to true straight away, so the next case and the other tests see true again.
TEST(TrimControlCharsTest, RemovesTrailingControlBytes) {
  const struct {
    const char* text;
    const char* desktop;
    const char* handheld;
  } cases[] = {
      {"line\r\n", "line", "line"},
      {"\r\n\t\x01", "", ""},
      {"keep \x7F", "keep \x7F", "keep \x7F"},
      {"accent\xE9\x80", "accent", "accent\xE9\x80"},
      {"inner\r\nkept ", "inner\r\nkept ", "inner\r\nkept "},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EngineString desktop(c.text);
    TrimControlChars(desktop);
    EXPECT_STREQ(desktop.CStr(), c.desktop) << c.text;
    EXPECT_EQ(desktop.Length(), static_cast<int>(std::strlen(c.desktop)));

    TrimHighBytesAsControl = false;
    EngineString handheld(c.text);
    TrimControlChars(handheld);
    TrimHighBytesAsControl = true;
    EXPECT_STREQ(handheld.CStr(), c.handheld) << c.text;
  }
  EngineString shared;
  TrimControlChars(shared);
  // Trimming an empty string keeps it on SharedEmpty instead of giving it a buffer.
  EXPECT_EQ(shared.buffer, EngineString::SharedEmpty);
}

TEST(CharSetTest, FindAnyAndSkipSet) {
  const char* text = "  ab,c";
  // FindAnyChar points at the first character from the set, or gives null when none is found, the
  // set is empty, or the text is empty or null.
  EXPECT_EQ(FindAnyChar(text, ",;"), text + 4);
  EXPECT_EQ(FindAnyChar(text, "xyz"), nullptr);
  EXPECT_EQ(FindAnyChar(text, ""), nullptr);
  EXPECT_EQ(FindAnyChar("", ","), nullptr);
  EXPECT_EQ(FindAnyChar(nullptr, ","), nullptr);
  // SkipCharSet points past the leading characters from the set. It gives null when the whole text
  // is made of them, and returns the text itself for an empty set.
  EXPECT_EQ(SkipCharSet(text, " "), text + 2);
  EXPECT_EQ(SkipCharSet(text, " abc,"), nullptr);
  EXPECT_EQ(SkipCharSet(text, ""), text);
  EXPECT_EQ(SkipCharSet("", " "), nullptr);
  EXPECT_EQ(SkipCharSet(nullptr, " "), nullptr);
}

/*
 * These tests pin down EngineString: a default string shares one static empty buffer, while
 * text-built strings own blocks sized in steps of 512. Numbers become text with up to ten
 * significant digits, or in a mantissa-with-dot form with a three-digit exponent. Text becomes a
 * number by reading its leading decimal number. Relations return 1.0 or 0.0 as doubles. Several
 * tests read or set the public buffer, capacity and length fields directly, to show which
 * operations trust the recorded length and which stop at the first zero byte.
 */
#include "engine_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

// Only the default constructor keeps capacity 0 on the shared buffer. An empty text, a null
// pointer, or a copy of a shared string each get a fresh 512-byte block.
TEST(EngineStringStates, DefaultIsSharedEmptyAndOthersOwnABlock) {
  EngineString shared;
  EXPECT_EQ(shared.buffer, EngineString::SharedEmpty);
  EXPECT_EQ(shared.capacity, 0u);
  EXPECT_EQ(shared.length, 0u);

  EngineString fromEmpty("");
  EXPECT_NE(fromEmpty.buffer, EngineString::SharedEmpty);
  EXPECT_EQ(fromEmpty.capacity, 512u);
  EXPECT_EQ(fromEmpty.length, 0u);

  EngineString copyOfShared(shared);
  EXPECT_EQ(copyOfShared.capacity, 512u);

  EngineString fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(fromNull.capacity, 512u);
  EXPECT_STREQ(fromNull.CStr(), "");
}

// Reserve(n) picks the smallest multiple of 512 above n and never shrinks: 511 gives 512, a later
// 100 keeps 512, and 512 moves to 1024.
TEST(EngineStringStates, ReserveGrowsToTheNextMultipleOf512StrictlyAbove) {
  EngineString s;
  s.Reserve(511);
  EXPECT_EQ(s.capacity, 512u);
  s.Reserve(100);
  EXPECT_EQ(s.capacity, 512u);
  s.Reserve(512);
  EXPECT_EQ(s.capacity, 1024u);
}

struct NumberCase {
  double value;
  const char* text;
};

class NumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToText, FollowsTheTenDigitStyle) {
  EngineString s(GetParam().value);
  EXPECT_STREQ(s.CStr(), GetParam().text);
  // The recorded length must equal the strlen of the produced text, not just the bytes.
  EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(GetParam().text)));
}

// 9999999999.5 rounds to 1e10, which needs eleven digits, so it takes the exponent form. 0.05 also
// takes the exponent form while 0.1 does not, and -0.0 keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberToText,
    ::testing::Values(NumberCase{3, "3"}, NumberCase{100, "100"}, NumberCase{2.5, "2.5"}, NumberCase{-0.25, "-0.25"},
                      NumberCase{1.0 / 3.0, "0.3333333333"}, NumberCase{123.456, "123.456"},
                      NumberCase{1234567890, "1234567890"}, NumberCase{-1234567890, "-1234567890"},
                      NumberCase{2e10, "2.e+010"}, NumberCase{(1.0 / 3.0) * 1e-5, "3.333333333e-006"},
                      NumberCase{0.05, "5.e-002"}, NumberCase{1e20, "1.e+020"}, NumberCase{1.0, "1"},
                      NumberCase{0.5, "0.5"}, NumberCase{0, "0"}, NumberCase{-0.0, "-0"}, NumberCase{0.1, "0.1"},
                      NumberCase{9999999999.5, "1.e+010"}, NumberCase{1e-300, "1.e-300"}, NumberCase{1e300, "1.e+300"},
                      NumberCase{101, "101"}, NumberCase{-1, "-1"}, NumberCase{INFINITY, "inf"},
                      NumberCase{-INFINITY, "-inf"}));

// GetNumberTextLength gives the length of the formatted text: 0.05 formats as "5.e-002", hence 7.
// A NaN stored as text reads back as NaN through ToNumber.
TEST(EngineStringNumbers, IntegersAndLengths) {
  EXPECT_STREQ(EngineString(-42).CStr(), "-42");
  EXPECT_EQ(GetNumberTextLength(100), 3);
  EXPECT_EQ(GetNumberTextLength(0.05), 7);
  EXPECT_STREQ(EngineString(2.5f).CStr(), "2.5");
  EngineString nan(std::nan(""));
  EXPECT_TRUE(std::isnan(nan.ToNumber()));
}

// "1e" gives 1 because an exponent without digits is not read. "0x1A" stops at the 'x', so it
// gives 0, and text with no leading number also gives 0.
TEST(EngineStringNumbers, TextToNumberReadsTheLeadingDecimalNumber) {
  struct {
    const char* text;
    double value;
  } cases[] = {{"42abc", 42}, {"  -3.5e2x", -350}, {"abc", 0}, {"", 0}, {".5", 0.5}, {"1e", 1},
               {"0x1A", 0}, {"+7", 7}, {"5.e-002", 0.05}, {"-", 0}, {"e5", 0}};
  for (auto& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << c.text;
  EXPECT_EQ(TextToNumber(nullptr), 0);
}

// Appending must still work when the source lies inside the string's own block and the block is
// replaced while growing. With 400 'x' plus itself, the 800 characters need a 1024 block.
TEST(EngineStringAppend, SelfAppendAndInteriorPointers) {
  EngineString s("abc");
  s += s;
  EXPECT_STREQ(s.CStr(), "abcabc");
  EXPECT_EQ(s.Length(), 6);

  EngineString t("hello");
  t += t.CStr() + 1;  // a raw pointer into our own block
  EXPECT_STREQ(t.CStr(), "helloello");

  // Growing past a block boundary while appending ourselves.
  EngineString big(std::string(400, 'x').c_str());
  big += big;
  EXPECT_EQ(big.Length(), 800);
  EXPECT_EQ(big.capacity, 1024u);
  EXPECT_EQ(std::string(big.CStr()), std::string(800, 'x'));

  EngineString u("q");
  // Assigning from the string's own buffer keeps the text instead of reading freed or overwritten
  // bytes.
  u = u.CStr();
  EXPECT_STREQ(u.CStr(), "q");
}

// A number on either side of + or Concat is formatted as in the number table. A thousand
// one-character appends stay in one 1024 block, because 1000 is below 1024.
TEST(EngineStringAppend, NumbersAndConcatenation) {
  EngineString x("x");
  EXPECT_STREQ((x + 2.5).CStr(), "x2.5");
  EXPECT_STREQ((3 + EngineString("x")).CStr(), "3x");
  EXPECT_STREQ(Concat("a", "b").CStr(), "ab");
  EXPECT_STREQ(Concat(1.5, "b").CStr(), "1.5b");
  EXPECT_STREQ(Concat("a", 7).CStr(), "a7");
  EXPECT_STREQ(("a" + EngineString("b")).CStr(), "ab");
  EngineString s;
  for (int i = 0; i < 1000; ++i) s += "y";
  EXPECT_EQ(s.Length(), 1000);
  EXPECT_EQ(s.capacity, 1024u);
}

// The zero written at index 2 leaves length at 6. A raw C text is placed after the first zero,
// giving "abZ". An EngineString operand is placed after the recorded length, so 'Z' lands at index
// 6 and the length becomes 7.
TEST(EngineStringAppend, RawTextGoesAfterAnInteriorNul) {
  EngineString s("abcdef");
  s.SetCharAt(2, 0);
  EXPECT_EQ(s.Length(), 6);  // not recounted
  EngineString raw(s);
  raw += "Z";
  EXPECT_STREQ(raw.CStr(), "abZ");
  EngineString engine(s);
  engine += EngineString("Z");
  EXPECT_EQ(engine.Length(), 7);
  EXPECT_EQ(engine.buffer[6], 'Z');
}

// CharAt returns the byte as a signed char, so 0xC8 gives -56. Indices outside the text, and the
// shared empty string, give 0. A negative Truncate changes nothing.
TEST(EngineStringAccess, CharAtIsSignedAndBounded) {
  EngineString s("A\xC8");
  EXPECT_EQ(s.CharAt(0), 65);
  EXPECT_EQ(s.CharAt(1), -56);
  EXPECT_EQ(s.CharAt(-1), 0);
  EXPECT_EQ(s.CharAt(100000), 0);
  EXPECT_EQ(EngineString().CharAt(0), 0);
  s.SetCharAt(100000, 'x');  // outside the block: ignored
  s.Truncate(-3);
  EXPECT_STREQ(s.CStr(), "A\xC8");
  s.Truncate(1);
  EXPECT_STREQ(s.CStr(), "A");
  EXPECT_EQ(s.Length(), 1);
  EngineString shared;
  shared.SetCharAt(0, 'x');  // the shared empty text is never written
  EXPECT_EQ(EngineString::SharedEmpty[0], 0);
}

// AssignExact sizes the block to the text plus its terminator, so "abc" gets 4. Text written
// through GetBuffer is not counted until RecountLength.
TEST(EngineStringAccess, AssignExactAndBuffers) {
  EngineString s("long enough text");
  s.AssignExact("abc");
  EXPECT_EQ(s.capacity, 4u);
  EXPECT_STREQ(s.CStr(), "abc");
  char* b = s.GetBuffer(10);
  std::strcpy(b, "0123456789");
  s.RecountLength();
  EXPECT_EQ(s.Length(), 10);
}

// Byte order is unsigned, so 0xE9 sorts after 'z'.
TEST(EngineStringRelations, TextRelations) {
  EngineString a("abc"), b("abd");
  EXPECT_EQ(a < b, 1.0);
  EXPECT_EQ(a > b, 0.0);
  EXPECT_EQ(a == "abc", 1.0);
  EXPECT_EQ("abc" != b, 1.0);
  EXPECT_EQ(TextLess("a", "b"), 1.0);
  EXPECT_EQ(TextGreaterEqual("a", "a"), 1.0);
  // Bytes above 127 sort after ASCII.
  EXPECT_EQ(EngineString("\xE9") > EngineString("z"), 1.0);
  EXPECT_LT(CompareText(a, "abd"), 0);

  EngineString same("abcdef"), shorter("abcdef");
  shorter.SetCharAt(3, 0);
  shorter.Truncate(10);  // recorded length now differs
  // Here the visible bytes equal "abc" but the recorded length is 5. Equal, less and greater all
  // give 0.0, so comparisons depend on the recorded length as well as the bytes.
  EngineString longer("abc");
  longer.length = 5;  // same characters, different recorded length
  longer.buffer[4] = 0;
  EXPECT_EQ(longer == a, 0.0);
  EXPECT_EQ(longer < a, 0.0);
  EXPECT_EQ(longer > a, 0.0);
}

// A number compared with text is compared with TextToNumber of that text: "abc" is 0, "42xyz" is
// 42, and "3.0" equals 3. With NaN, == and < are false while != is true.
TEST(EngineStringRelations, TextAndNumber) {
  EXPECT_EQ(EngineString("abc") == 0, 1.0);
  EXPECT_EQ(EngineString("42xyz") == 42, 1.0);
  EXPECT_EQ(1.5 < EngineString("2"), 1.0);
  EXPECT_EQ(TextGreater("10", 9.5f), 1.0);
  EXPECT_EQ(TextEqual(3, "3.0"), 1.0);
  double nan = std::nan("");
  EXPECT_EQ(EngineString("1") == nan, 0.0);
  EXPECT_EQ(EngineString("1") < nan, 0.0);
  EXPECT_EQ(EngineString("1") != nan, 1.0);
  EXPECT_EQ(CompareTextNumber(EngineString("5"), 7), -1);
  EXPECT_EQ(GetTextLength(EngineString("hello")), 5);
}

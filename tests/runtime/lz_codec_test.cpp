/*
 * Exercises the LZ codec in its two modes. Mode 0 is a byte format of flag bytes, each governing
 * up to eight literal or match items. Mode 1 is a four-byte little-endian length followed by an
 * LZO1X stream that the lzo library can both read and write. The helpers give each call its own
 * heap-allocated LzCodec, decode from exact-size copies, and split mode-0 streams into items so
 * tests can check match lengths and distances. PlainOwnEncode restates the mode-0 encoder rules
 * directly, and the codec must produce the same bytes. The last tests reach into the codec's hash
 * chains and output ring through its public members.
 */
#include "lz_codec.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Copies the codec's current output; a null Output(), as after Reset, gives an empty vector rather
// than a range built from a null pointer.
Bytes OutputOf(const LzCodec& codec) {
  return codec.Output() ? Bytes(codec.Output(), codec.Output() + codec.OutputLength()) : Bytes();
}

// The codec is large (its hash chains); keep it off the test's stack.
std::unique_ptr<LzCodec> MakeCodec(int mode) {
  auto codec = std::make_unique<LzCodec>();
  codec->mode = mode;
  return codec;
}

// Uses a fresh codec for each call, so nothing from an earlier encode can carry into the result.
Bytes Encode(int mode, const Bytes& input) {
  auto codec = MakeCodec(mode);
  codec->Encode(input.data(), static_cast<int32_t>(input.size()));
  return OutputOf(*codec);
}

// Decodes from an exact-size heap copy so that any read past the input is
// caught by the address sanitizer.
Bytes Decode(int mode, const Bytes& stream, int32_t* result = nullptr, bool* ok = nullptr) {
  // An empty stream still gets a one-byte allocation, while Decode is told its length is 0.
  auto copy = std::make_unique<uint8_t[]>(stream.size() + (stream.empty() ? 1 : 0));
  std::copy(stream.begin(), stream.end(), copy.get());
  auto codec = MakeCodec(mode);
  // The return value and Succeeded() are handed back separately because the mode-1 tests check
  // both: a damaged stream must give 0 and a false flag.
  int32_t r = codec->Decode(copy.get(), static_cast<int32_t>(stream.size()));
  if (result) *result = r;
  if (ok) *ok = codec->Succeeded();
  return OutputOf(*codec);
}

// Values are drawn below alphabet, so a small alphabet makes repeats and matches likely; the fixed
// seed gives the same bytes on every run.
Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng() % alphabet);
  return b;
}

// Deterministic mix: about one chunk in four is 64 random bytes and the rest are sixteen words
// from a short list, so the data has both repeats and stretches that do not compress.
Bytes MixedInput(size_t n) {
  Bytes out;
  std::mt19937 rng(7);
  const char* words[] = {"sprite ", "bomb ", "level ", "score=", "\r\n", "the ", "frame ", "0123 "};
  while (out.size() < n) {
    if (rng() % 4 == 0) {
      for (int k = 0; k < 64; ++k) out.push_back(static_cast<uint8_t>(rng()));
    } else {
      for (int k = 0; k < 16; ++k)
        for (const char* c = words[rng() % 8]; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
    }
  }
  // The last chunk usually overshoots, so the result is trimmed to exactly n bytes.
  out.resize(n);
  return out;
}

// One decoded mode-0 item: a literal has length 1 and distance 0, while a match carries its own
// length and distance.
struct Item {
  bool match;
  int literal;
  int length;
  int distance;
};

// Splits a mode-0 stream into its items, up to the end marker.
std::vector<Item> Items(const Bytes& s, bool* ended) {
  std::vector<Item> items;
  *ended = false;
  size_t pos = 0;
  while (pos < s.size()) {
    // Each flag byte governs up to eight items, read from bit 0x80 down; the inner loop also stops
    // when the stream runs out, so a truncated stream yields the items it holds.
    int flags = s[pos++];
    for (int bit = 0x80; bit && pos < s.size(); bit >>= 1) {
      if (!(flags & bit)) {
        items.push_back({false, s[pos++], 1, 0});
      } else if (s[pos] == 0) {
        *ended = true;
        return items;
      } else {
        // A set bit whose next byte is nonzero is a match. The low nibble of b0 is the length
        // minus 2, and its high nibble gives the distance's upper part in units of 128. For
        // example, 0x0F 0x01 is length 17 at distance 1.
        int b0 = s[pos], b1 = s[pos + 1];
        pos += 2;
        items.push_back({true, 0, (b0 & 15) + 2, (b0 >> 4) * 128 + b1});
      }
    }
  }
  return items;
}

TEST(LzCodecOwnFormat, RunOfOneLetterIsALiteralThenMatchesAtDistanceOne) {
  Bytes input(100, 'a');
  // Traced: flags 0x7F make the first item the literal 'a' and the other seven set bits. Five
  // matches of 0x0F 1 (length 17, distance 1) and one of 0x0C 1 (length 14) give 1 + 85 + 14 = 100
  // bytes. The seventh set bit then meets the 0 that ends the stream.
  const Bytes expected = {0x7F, 'a', 0x0F, 1, 0x0F, 1, 0x0F, 1, 0x0F, 1, 0x0F, 1, 0x0C, 1, 0};
  Bytes packed = Encode(0, input);
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(Decode(0, packed), input);
}

TEST(LzCodecOwnFormat, EndMarkerPlacement) {
  struct Case {
    std::string input;
    Bytes expected;
  };
  // The marker takes the next free flag bit: 0x80 as the first item, 0x40 after one literal, 0x01
  // after seven. After eight literals its own block has flag 0xFF, of which only the top bit is
  // read before the 0.
  const Case cases[] = {
      {"", {0x80, 0}},
      {"x", {0x40, 'x', 0}},
      {"abcdefg", {0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}},
      // Eight literals fill the block: the marker gets a block of its own.
      {"abcdefgh", {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xFF, 0}},
      {"abcdefghi", {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x40, 'i', 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Bytes packed = Encode(0, ToBytes(c.input));
    EXPECT_EQ(packed, c.expected);
    EXPECT_EQ(Decode(0, packed), ToBytes(c.input));
  }
}

TEST(LzCodecOwnFormat, DecoderStopsAtEndMarkerOrEndOfInput) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string expected;
  };
  // Each case ends the stream a different way. A set bit followed by 0 ends decoding even when
  // bytes follow, and a match cut after its first byte adds nothing.
  const Case cases[] = {
      {"match with b0 0 first", {0x80, 0x00, 'x', 'y'}, ""},
      {"empty input", {}, ""},
      {"flag byte only", {0x00}, ""},
      {"literals then cut", {0x00, 'a', 'b'}, "ab"},
      {"match cut after b0", {0x40, 'a', 0x11}, "a"},
      {"bytes after marker ignored", {0x40, 'a', 0x00, 'z', 'z'}, "a"},
      {"second block", {0x00, '1', '2', '3', '4', '5', '6', '7', '8', 0x00, '9'}, "123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(0, c.stream), ToBytes(c.expected));
  }
}

TEST(LzCodecOwnFormat, EveryPrefixOfAStreamDecodesToAPrefixOfTheInput) {
  Bytes input = MixedInput(3000);
  Bytes packed = Encode(0, input);
  // Cuts at every seventh length, so cuts land inside flag bytes, literals and match pairs alike;
  // no cut may give more bytes than the input or bytes that differ from it.
  for (size_t cut = 0; cut < packed.size(); cut += 7) {
    Bytes prefix(packed.begin(), packed.begin() + cut);
    Bytes out = Decode(0, prefix);
    ASSERT_LE(out.size(), input.size());
    ASSERT_TRUE(std::equal(out.begin(), out.end(), input.begin())) << "cut at " << cut;
  }
}

TEST(LzCodecOwnFormat, OverlappingMatchRepeatsItsOwnOutput) {
  // 'a', 'b', then a match of 6 at distance 2.
  Bytes stream = {0x30, 'a', 'b', 0x04, 0x02, 0x00};
  // Flags 0x30 give two literals, then a match with b0 0x04 (length 4 + 2 = 6) and b1 2 (distance
  // 2), then the marker. Copying byte by byte lets the match read what it has just written, so
  // "ab" becomes "ab" plus "ababab".
  EXPECT_EQ(Decode(0, stream), ToBytes("abababab"));
}

TEST(LzCodecOwnFormat, MostRecentOfEqualMatchesWins) {
  bool ended = false;
  // The last abc has earlier copies at distances 8 and 4. Chains run newest first and only a
  // longer match replaces the one found, so both matches report distance 4.
  auto items = Items(Encode(0, ToBytes("abcXabcYabc")), &ended);
  ASSERT_TRUE(ended);
  ASSERT_EQ(items.size(), 7u);  // a b c X (abc) Y (abc)
  EXPECT_TRUE(items[4].match);
  EXPECT_EQ(items[4].distance, 4);
  EXPECT_TRUE(items[6].match);
  EXPECT_EQ(items[6].distance, 4);
  EXPECT_EQ(items[6].length, 3);
}

// Fills the bucket of "AB" with positions whose bytes only share the low six
// bits (0x01 0x02), then asks for "ABC" again. From 16 such positions on, the
// real match at the start has dropped out of the chain and only the scan of
// the window behind the chain finds it.
TEST(LzCodecOwnFormat, WindowScanFindsWhatTheChainLost) {
  for (int fillers : {15, 16, 17, 40}) {
    SCOPED_TRACE(fillers);
    Bytes input = ToBytes("ABC");
    for (int k = 0; k < fillers; ++k) {
      input.push_back(0x01);
      input.push_back(0x02);
      input.push_back(static_cast<uint8_t>(0x60 + k));  // distinct: no matches among fillers
    }
    // tail is the position of the final ABC and so its distance back to position 0; with 40
    // fillers that is 3 + 40 * 3 = 123.
    const int tail = static_cast<int>(input.size());
    input.insert(input.end(), {'A', 'B', 'C'});
    bool ended = false;
    Bytes packed = Encode(0, input);
    auto items = Items(packed, &ended);
    ASSERT_TRUE(ended);
    EXPECT_EQ(Decode(0, packed), input);
    ASSERT_TRUE(items.back().match);
    EXPECT_EQ(items.back().distance, tail);
    EXPECT_EQ(items.back().length, 3);
  }
}

TEST(LzCodecOwnFormat, MatchesStayInsideTheWindow) {
  // The second pattern starts 17 + gap bytes after the first. With gap 2030 that is 2047, the
  // largest distance two match bytes can hold (15 * 128 + 127). With gap 2031 it is 2048, one byte
  // outside the window, so no match may reach it.
  for (int gap : {2030, 2031}) {
    SCOPED_TRACE(gap);
    Bytes pattern = ToBytes("<<pattern-17-b>>!");
    Bytes input = pattern;
    Bytes filler = RandomBytes(gap, 99, 16);
    for (auto& b : filler) b = static_cast<uint8_t>(0x80 | b);  // never equal to the pattern
    input.insert(input.end(), filler.begin(), filler.end());
    input.insert(input.end(), pattern.begin(), pattern.end());
    bool ended = false;
    Bytes packed = Encode(0, input);
    auto items = Items(packed, &ended);
    ASSERT_TRUE(ended);
    bool farMatch = false;
    for (const auto& it : items) {
      if (!it.match) continue;
      // Lengths 3 to 17 and distances 1 to 2047 are the ranges the two match bytes carry.
      EXPECT_GE(it.length, 3);
      EXPECT_LE(it.length, 17);
      EXPECT_GE(it.distance, 1);
      EXPECT_LE(it.distance, 2047);
      farMatch = farMatch || it.distance == 2047;
    }
    EXPECT_EQ(farMatch, gap == 2030);
    EXPECT_EQ(Decode(0, packed), input);
  }
}

// The encoder written the plain way, straight from its rules: 16-entry
// buckets of 6 + 6 bits, then every window position below the 16th entry.
// The codec's encoder must give the same bytes.
Bytes PlainOwnEncode(const Bytes& in) {
  const int32_t n = static_cast<int32_t>(in.size());
  // There are 4096 buckets, one per pair of six-bit values, each a newest-first list of 16
  // positions with -1 in empty slots. Because the window start w is never negative, a -1 also ends
  // a chain walk.
  std::vector<std::vector<int32_t>> buckets(4096, std::vector<int32_t>(16, -1));
  // Inserting pushes the position to the front and drops the oldest entry; the last byte is paired
  // with 0 because it has no successor.
  auto insert = [&](int32_t p) {
    auto& b = buckets[((in[p] & 63) << 6) | ((p + 1 < n ? in[p + 1] : 0) & 63)];
    b.insert(b.begin(), p);
    b.pop_back();
  };
  // block[0] is the flag byte being filled, items counts the items in the current block, and
  // blocks counts the blocks already flushed.
  Bytes out, block(1, 0);
  int items = 0, blocks = 0;
  auto item = [&](std::initializer_list<uint8_t> bytes, bool match) {
    // Item k of a block sets bit 0x80 >> k when it is a match; after eight items the block is
    // flushed and a new flag byte is started.
    if (match) block[0] |= static_cast<uint8_t>(0x80 >> items);
    block.insert(block.end(), bytes);
    if (++items == 8) {
      out.insert(out.end(), block.begin(), block.end());
      block.assign(1, 0);
      items = 0;
      ++blocks;
    }
  };
  // The first byte can only be a literal, since nothing lies behind it.
  if (n > 0) {
    item({in[0]}, false);
    insert(0);
  }
  for (int32_t i = 1; i < n;) {
    // w is the oldest position a match may start at, 2047 bytes back; limit caps the length at 17
    // and at the bytes left.
    const int32_t w = std::max(0, i - 2047);
    const int limit = std::min(17, n - i);
    int best = 0;
    int32_t bestPos = 0;
    // Only a strictly longer match replaces best, so among equal lengths the first one tried wins.
    // Reaching 17 ends the search because nothing longer can be encoded.
    auto consider = [&](int32_t c) {
      int len = 0;
      while (len < limit && in[c + len] == in[i + len]) ++len;
      if (len > best) best = len, bestPos = c;
      return best == 17;
    };
    // The last byte has no pair to hash, so it is always a literal.
    if (i + 1 < n) {
      const auto& b = buckets[((in[i] & 63) << 6) | (in[i + 1] & 63)];
      int k = 0;
      bool done = false;
      // The walk stops at an empty slot or at the first entry outside the window; entries are
      // newest first, so every entry after that one is older still.
      for (; k < 16 && b[k] >= w && !done; ++k) done = consider(b[k]);
      // Only when all 16 entries lay in the window and none reached 17 is every older position
      // tried in turn, from just below the 16th entry down to w.
      if (k == 16 && !done)
        for (int32_t c = b[15] - 1; c >= w && !consider(c); --c) {
        }
    }
    // Matches shorter than 3 are not encoded. Every covered position is inserted either way, so
    // later searches see each byte.
    if (best < 3) {
      item({in[i]}, false);
      insert(i);
      ++i;
    } else {
      const int d = i - bestPos;
      // For d = 300 and best = 5: b0 = (300 >> 7) * 16 + 5 - 2 = 35 (0x23) and b1 = 300 & 127 =
      // 44.
      item({static_cast<uint8_t>((d >> 7) * 16 + best - 2), static_cast<uint8_t>(d & 127)}, true);
      for (int32_t p = i; p < i + best; ++p) insert(p);
      i += best;
    }
  }
  // If a block was just flushed, the marker gets a block of its own with flag 0xFF. Otherwise the
  // marker takes the next bit of the current block, which for empty input is 0x80.
  if (items == 0 && blocks > 0) {
    out.insert(out.end(), {0xFF, 0});
  } else {
    block[0] |= static_cast<uint8_t>(0x80 >> items);
    block.push_back(0);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST(LzCodecOwnFormat, SameBytesAsThePlainlyWrittenEncoder) {
  Bytes text;
  // Repeats a phrase up to 20000 bytes. Each time the length reaches a multiple of 97, it appends
  // a byte equal to that length's low eight bits, so repeats are broken at shifting places.
  for (const char* w = "the cat sat on the mat and the bat ate the hat that sat "; text.size() < 20000; ++w) {
    if (!*w) w = "the cat sat on the mat and the bat ate the hat that sat ";
    text.push_back(static_cast<uint8_t>(*w));
    if (text.size() % 97 == 0) text.push_back(static_cast<uint8_t>(text.size()));
  }
  // The inputs cover repeated text, mixed data, random data over 3 and over 64 values,
  // incompressible bytes, one repeated byte, and a two-byte input with no match.
  const Bytes inputs[] = {text, MixedInput(30000), RandomBytes(20000, 3, 3), RandomBytes(20000, 4, 64),
                          RandomBytes(5000, 6), Bytes(5000, 7), ToBytes("ab")};
  for (const auto& input : inputs) EXPECT_EQ(Encode(0, input), PlainOwnEncode(input));
}

TEST(LzCodecRoundTrip, BothModesRestoreTheInput) {
  struct Case {
    const char* what;
    Bytes input;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {0x00}},
      {"two bytes", {0xFF, 0x00}},
      {"thirteen", ToBytes("thirteen byte")},
      {"fourteen", ToBytes("fourteen bytes")},
      {"text", ToBytes("the quick brown fox jumps over the lazy dog; the quick brown fox again")},
      {"zeros", Bytes(70000, 0)},
      {"random", RandomBytes(20000, 1)},
      {"small alphabet", RandomBytes(50000, 2, 4)},
      {"mixed", MixedInput(100000)},
  };
  // Every input goes through encode and decode in both modes. The decoder must return the input's
  // length and report success, the empty input included.
  for (int mode : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      Bytes packed = Encode(mode, c.input);
      int32_t result = -1;
      bool ok = false;
      EXPECT_EQ(Decode(mode, packed, &result, &ok), c.input);
      EXPECT_EQ(result, static_cast<int32_t>(c.input.size()));
      EXPECT_TRUE(ok);
    }
  }
}

TEST(LzCodecRoundTrip, OneCodecServesManyCalls) {
  // One codec is reused: each Encode or Decode replaces Output() with that call's result.
  auto codec = MakeCodec(0);
  Bytes a = MixedInput(5000), b = ToBytes("short");
  codec->Encode(a.data(), static_cast<int32_t>(a.size()));
  Bytes pa = OutputOf(*codec);
  codec->Encode(b.data(), static_cast<int32_t>(b.size()));
  Bytes pb = OutputOf(*codec);
  codec->Decode(pa.data(), static_cast<int32_t>(pa.size()));
  EXPECT_EQ(OutputOf(*codec), a);
  codec->Decode(pb.data(), static_cast<int32_t>(pb.size()));
  EXPECT_EQ(OutputOf(*codec), b);
  EXPECT_EQ(pb, Encode(0, b));  // the encoder starts afresh every time
  // Reset releases the output, leaving a null pointer and length 0.
  codec->Reset();
  EXPECT_EQ(codec->OutputLength(), 0);
  EXPECT_EQ(codec->Output(), nullptr);
}

TEST(LzCodecLzo, ShortInputIsOneLiteralRun) {
  Bytes packed = Encode(1, ToBytes("hello"));
  // Mode 1 opens with the input length as four little-endian bytes. A short input then becomes one
  // byte of 17 + n, the n literal bytes and the LZO1X terminator 0x11 0 0, and for empty input
  // that terminator is the whole body.
  const Bytes expected = {5, 0, 0, 0, 17 + 5, 'h', 'e', 'l', 'l', 'o', 0x11, 0, 0};
  EXPECT_EQ(packed, expected);
  EXPECT_EQ(Encode(1, {}), (Bytes{0, 0, 0, 0, 0x11, 0, 0}));
}

Bytes LibraryCompress(const Bytes& input, bool best) {
  // lzo_init must succeed before either compressor is called.
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  // This leaves room for the length prefix plus the LZO1X worst case for incompressible input; the
  // vector is shrunk to the real length afterwards.
  Bytes out(4 + input.size() + input.size() / 16 + 64 + 3);
  out[0] = static_cast<uint8_t>(input.size());
  out[1] = static_cast<uint8_t>(input.size() >> 8);
  out[2] = static_cast<uint8_t>(input.size() >> 16);
  out[3] = static_cast<uint8_t>(input.size() >> 24);
  // The work memory is sized for lzo1x_999, which needs more than lzo1x_1, and is rounded up to
  // whole lzo_align_t units.
  std::vector<lzo_align_t> work((LZO1X_999_MEM_COMPRESS + sizeof(lzo_align_t)) / sizeof(lzo_align_t));
  lzo_uint len = 0;
  int r = best ? lzo1x_999_compress(input.data(), input.size(), out.data() + 4, &len, work.data())
               : lzo1x_1_compress(input.data(), input.size(), out.data() + 4, &len, work.data());
  EXPECT_EQ(r, LZO_E_OK);
  out.resize(4 + len);
  return out;
}

TEST(LzCodecLzo, ReadsBlocksMadeByTheLibraryAndTheLibraryReadsOurs) {
  // Both directions are checked. The codec decodes what the library's fast and best compressors
  // make, and the library's checking decoder reads the codec's stream once the four-byte length
  // prefix is skipped.
  for (const Bytes& input : {MixedInput(200000), RandomBytes(4096, 5), Bytes(30000, 'z'), ToBytes("fifteen bytes!!")}) {
    for (bool best : {false, true}) {
      EXPECT_EQ(Decode(1, LibraryCompress(input, best)), input);
    }
    Bytes ours = Encode(1, input);
    // The buffer is one byte larger than the input, so a stream that decoded one byte too far
    // would show up as a length mismatch.
    Bytes back(input.size() + 1);
    lzo_uint len = back.size();
    ASSERT_EQ(lzo1x_decompress_safe(ours.data() + 4, ours.size() - 4, back.data(), &len, nullptr), LZO_E_OK);
    back.resize(len);
    EXPECT_EQ(back, input);
  }
}

TEST(LzCodecLzo, DamagedStreamsGiveZero) {
  // withLength overwrites only the little-endian length prefix of a good 5000-byte stream, so
  // those cases differ from a valid stream in that field alone.
  Bytes good = Encode(1, MixedInput(5000));
  auto withLength = [&](int32_t length) {
    Bytes s = good;
    uint32_t v = static_cast<uint32_t>(length);
    for (int k = 0; k < 4; ++k) s[k] = static_cast<uint8_t>(v >> (8 * k));
    return s;
  };
  struct Case {
    const char* what;
    Bytes stream;
  };
  // Any mismatch between the declared length and the decoded data fails, in either direction, as
  // do truncation, a missing terminator and random bytes. result starts at -1 and ok at true, so
  // the decoder must really set both.
  const Case cases[] = {
      {"shorter than the length field", {5, 0, 0}},
      {"length says 10, data holds more", withLength(10)},
      {"length says more than the data holds", withLength(5001)},
      {"negative length", withLength(-1)},
      {"length beyond what the data can hold", withLength(0x7FFFFFFF)},
      {"cut short", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"end marker missing", Bytes(good.begin(), good.end() - 3)},
      {"garbage", RandomBytes(300, 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t result = -1;
    bool ok = true;
    Decode(1, c.stream, &result, &ok);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(ok);
  }
}

TEST(LzCodecState, HashBucketsKeepTheSixteenMostRecent) {
  auto codec = MakeCodec(0);
  // 'A' and 0x01 share their low six bits: one bucket.
  for (int p = 0; p < 20; ++p) codec->InsertHash(p % 2 ? 'A' : 0x01, 'B', p);
  // Twenty inserts into one bucket leave only the newest sixteen, newest first: positions 19 down
  // to 4.
  const int32_t* chain = codec->hashChains[LzCodec::BucketOf('A', 'B')];
  for (int k = 0; k < 16; ++k) EXPECT_EQ(chain[k], 19 - k);
  // BucketOf depends on byte order, so the swapped pair's bucket still holds -1.
  EXPECT_EQ(codec->hashChains[LzCodec::BucketOf('B', 'A')][0], -1);
}

TEST(LzCodecState, PutByteFillsOutputAndRing) {
  auto codec = MakeCodec(0);
  // Because 251 does not divide 2048, a byte stored in the wrong ring slot would show. ringPos
  // wraps to 3000 - 2048 = 952, and the last byte sits just before it.
  for (int k = 0; k < 3000; ++k) codec->PutByte(static_cast<uint8_t>(k % 251));
  ASSERT_EQ(codec->OutputLength(), 3000);
  for (int k = 0; k < 3000; ++k) ASSERT_EQ(codec->Output()[k], k % 251);
  EXPECT_EQ(codec->ringPos, 3000 % 2048);
  EXPECT_EQ(codec->ring[(3000 - 1) % 2048], 2999 % 251);
}

}  // namespace

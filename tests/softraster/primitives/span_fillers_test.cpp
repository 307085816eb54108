// The pixel stage (colour rules, light scale, clamping, texel addressing,
// depth and key) and the span fillers of the subdivided path.
#include "softraster/pipeline/span_fillers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster_fixture.h"

namespace {

using namespace swr_test;

// One pixel through the pixel stage of any variant, on a 1-pixel target.
struct OnePixel {
  uint16_t colour = 0x0001;
  uint16_t depth = 0x8000;
};

template <int V>
void ShadeOne(const swr::PixelTarget& t, int32_t z, const int32_t* var) {
  swr::ShadePixel<V>(t, t.colour, t.depth, z, var);
}
template <int... V>
constexpr auto MakeShadeTable(std::integer_sequence<int, V...>) {
  return std::array<void (*)(const swr::PixelTarget&, int32_t, const int32_t*), sizeof...(V)>{&ShadeOne<V>...};
}
constexpr auto kShade = MakeShadeTable(std::make_integer_sequence<int, 16>{});

swr::PixelTarget TargetFor(OnePixel& p, const std::vector<uint16_t>* texels = nullptr, int w = 0, int h = 0,
                           uint32_t key = 0x10000) {
  swr::PixelTarget t{};
  t.colour = &p.colour;
  t.depth = &p.depth;
  t.pitch = 1;
  t.rows = 1;
  if (texels != nullptr) {
    t.texels = texels->data();
    t.texWidth = static_cast<uint32_t>(w);
    t.texLastColumn = static_cast<uint32_t>(w - 1);
    t.texLastRow = static_cast<uint32_t>(h - 1);
  }
  t.key = key;
  return t;
}

struct ColourCase {
  const char* name;
  int variant;
  uint16_t texel;
  std::vector<int32_t> varyings;  // u, v, r, g, b, light as the variant has them
  uint16_t expected;
};

TEST(PixelStage, ColourRules) {
  constexpr int32_t kFull = 256 << 16;  // full light
  const std::vector<ColourCase> cases = {
      {"plain white", 0, 0, {}, 0xFFFF},
      {"texel as it is", 8, 0xABCD, {0, 0}, 0xABCD},
      {"colour 1.0 leaves the texel", 12, 0xABCD, {0, 0, 0x10000, 0x10000, 0x10000}, 0xABCD},
      {"full light leaves the texel", 10, 0xABCD, {0, 0, kFull}, 0xABCD},
      {"full light and colour 1.0", 14, 0xABCD, {0, 0, 0x10000, 0x10000, 0x10000, kFull}, 0xABCD},
      {"full light is white", 2, 0, {kFull}, 0xFFFF},
      {"full light leaves a colour", 6, 0, {0x8000, 0x8000, 0x8000, kFull}, Rgb565(15, 31, 15)},
      {"half colour", 4, 0, {0x8000, 0x8000, 0x8000}, Rgb565(15, 31, 15)},
      {"half light grey", 2, 0, {128 << 16}, Rgb565(15, 31, 15)},
      {"half light on a texel", 10, Rgb565(31, 63, 31), {0, 0, 128 << 16}, Rgb565(15, 31, 15)},
      {"texel times colour", 12, Rgb565(31, 63, 31), {0, 0, 0x10000, 0x8000, 0}, Rgb565(31, 31, 0)},
      // Out of range values are clamped: no channel spills into the next.
      {"light above full", 10, 0xABCD, {0, 0, 300 << 16}, 0xABCD},
      {"light below zero", 2, 0, {-(5 << 16)}, 0x0000},
      {"colour above 1.0", 4, 0, {0x18000, 0x18000, 0x18000}, 0xFFFF},
      {"colour below 0", 4, 0, {-3, 0x10000, 0x10000}, Rgb565(0, 63, 31)},
      {"texel, colour and light above range", 14, Rgb565(31, 63, 31),
       {0, 0, 0x20000, 0x20000, 0x20000, 1000 << 16}, Rgb565(31, 63, 31)},
  };
  for (const auto& c : cases) {
    OnePixel p;
    const std::vector<uint16_t> texels = {c.texel};
    const auto t = TargetFor(p, &texels, 1, 1);
    kShade[static_cast<size_t>(c.variant)](t, 0, c.varyings.data());
    EXPECT_EQ(p.colour, c.expected) << c.name;
  }
}

TEST(PixelStage, TexelAddressingRepeats) {
  // 64 x 64, each texel its own number plus one.
  std::vector<uint16_t> texels(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) texels[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
  struct Case {
    int32_t u, v;
    int column, row;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 63},          {0x8000, 0, 31, 63},  {0x10000, 0, 0, 63}, {-0x4000, 0, 47, 63},
      {0xFFFF, 0xFFFF, 62, 1}, {0, 0x8000, 0, 32}, {0x28000, 0x18000, 31, 32},
  };
  for (const auto& c : cases) {
    OnePixel p;
    const auto t = TargetFor(p, &texels, 64, 64);
    const int32_t uv[2] = {swr::ToPixelStage<8>(0, c.u), swr::ToPixelStage<8>(1, c.v)};
    kShade[8](t, 0, uv);
    EXPECT_EQ(p.colour, c.row * 64 + c.column + 1) << c.u << "," << c.v;
  }
}

TEST(PixelStage, DepthTestAndKey) {
  const std::vector<uint16_t> texels = {0xF810};
  struct Case {
    const char* name;
    int32_t z;
    uint32_t key;
    uint16_t colour, depth;  // afterwards, from 0x0001 and 0x8000
  };
  const std::vector<Case> cases = {
      {"nearer", 0x7FFF0000, 0x10000, 0xF810, 0x7FFF},
      {"equal passes", static_cast<int32_t>(0x8000FFFFu), 0x10000, 0xF810, 0x8000},
      {"behind", static_cast<int32_t>(0x80010000u), 0x10000, 0x0001, 0x8000},
      {"keyed writes depth only", 0x12340000, 0xF810, 0x0001, 0x1234},
      {"keyed behind", static_cast<int32_t>(0x90000000u), 0xF810, 0x0001, 0x8000},
  };
  for (const auto& c : cases) {
    OnePixel p;
    const auto t = TargetFor(p, &texels, 1, 1, c.key);
    const int32_t uv[2] = {0, 0};
    kShade[9](t, c.z, uv);
    EXPECT_EQ(p.colour, c.colour) << c.name;
    EXPECT_EQ(p.depth, c.depth) << c.name;
  }
  // Without the depth test the depth buffer is neither read nor written.
  OnePixel p;
  const auto t = TargetFor(p, &texels, 1, 1);
  const int32_t uv[2] = {0, 0};
  kShade[8](t, static_cast<int32_t>(0x90000000u), uv);
  EXPECT_EQ(p.colour, 0xF810);
  EXPECT_EQ(p.depth, 0x8000);
}

// A span of variant 9 whose texel and depth show the column: q = 1.0, u grows
// by one texel of a 257-wide strip per column, z by 1.0. Values start half a
// unit in, so the last block's approximate step never crosses a boundary.
class SpanFill : public ::testing::Test {
 protected:
  void SetUp() override {
    strip_.resize(257);
    for (int i = 0; i < 257; ++i) strip_[static_cast<size_t>(i)] = static_cast<uint16_t>(i + 1);
    BindTexture(strip_, 257, 1);
    gradients_ = {};
    gradients_.PerColumn[1] = 0x10000;  // z
    gradients_.PerColumn[2] = 256;      // u
  }

  // Fills row 1 from `from` to `to` (exclusive) inside minX .. maxX.
  void Fill(int from, int to, int minX, int maxX) {
    swr::TriangleEdge left{}, right{};
    left.X = from;
    left.Y = 1;
    left.Values[0] = 0x10000;
    left.Values[1] = from * 0x10000 + 0x8000;
    left.Values[2] = from * 256 + 128;
    left.Gradients = &gradients_;
    right.X = to;
    swr::SpanFillerFor(9)(left, right, minX, maxX);
  }

  RasterTarget target_{80, 3, 0, 0xFFFF};
  std::vector<uint16_t> strip_;
  swr::TriangleGradients gradients_{};
};

TEST_F(SpanFill, BlocksOfFifteenSixteenAndSeventeen) {
  for (int length : {1, 15, 16, 17, 31, 32, 33, 70}) {
    target_.Clear(0, 0xFFFF);
    Fill(4, 4 + length, 0, 80);
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= 4 && x < 4 + length;
      EXPECT_EQ(target_.Colour(x, 1), inside ? x + 1 : 0) << "length " << length << " column " << x;
      EXPECT_EQ(target_.Depth(x, 1), inside ? x : 0xFFFF) << "length " << length << " column " << x;
    }
  }
}

TEST_F(SpanFill, ClipColumns) {
  struct Case {
    int from, to, minX, maxX, firstDrawn, endDrawn;
  };
  const std::vector<Case> cases = {
      {10, 10, 0, 80, 0, 0},    // empty row
      {-20, -5, 0, 80, 0, 0},   // wholly left of minX
      {70, 79, 0, 60, 0, 0},    // wholly right of maxX
      {-7, 30, 5, 80, 5, 30},   // starts left of minX: values advanced
      {20, 79, 0, 41, 20, 41},  // stops before maxX
  };
  for (const auto& c : cases) {
    target_.Clear(0, 0xFFFF);
    Fill(c.from, c.to, c.minX, c.maxX);
    for (int x = 0; x < 80; ++x) {
      const bool inside = x >= c.firstDrawn && x < c.endDrawn;
      EXPECT_EQ(target_.Colour(x, 1), inside ? x + 1 : 0) << c.from << ".." << c.to << " column " << x;
      EXPECT_EQ(target_.Depth(x, 1), inside ? x : 0xFFFF) << c.from << ".." << c.to << " column " << x;
    }
  }
  EXPECT_TRUE(target_.GuardsIntact());
}

TEST_F(SpanFill, RowsOutsideTheBuffersAreIgnored) {
  swr::TriangleEdge left{}, right{};
  left.Gradients = &gradients_;
  right.X = 40;
  for (int row : {-1, 3, 1000}) {
    left.Y = row;
    swr::FillSpan<9>(left, right, -100, 1000);
  }
  EXPECT_TRUE(target_.Drawn().empty());
  EXPECT_TRUE(target_.GuardsIntact());
}

}  // namespace

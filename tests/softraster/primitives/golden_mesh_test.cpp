// A textured, depth-tested mesh drawn through the triangle rasterizers and
// compared, pixel for pixel, with a picture saved by the engine's PNG writer.
// Set MORVANE_UPDATE_GOLDEN=1 to write the picture again after an intended
// change (golden_update.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "golden_update.h"
#include "png_glue.h"
#include "raster_fixture.h"

namespace {

using namespace swr_test;

constexpr int kW = 128, kH = 96;

std::string GoldenPath() {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / "textured_mesh.png").string();
}

// 32 x 32 texels: a checker of two colours with a ramp, and a keyed hole.
std::vector<uint16_t> MeshTexture() {
  std::vector<uint16_t> t(32 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint16_t c = ((x / 8 + y / 8) % 2) ? swr_test::Rgb565(31 - x / 2, 20 + y, 4) : swr_test::Rgb565(3, 10 + x, 25);
      if (x >= 12 && x < 20 && y >= 12 && y < 20) c = 0xF810;
      t[static_cast<size_t>(y * 32 + x)] = c;
    }
  }
  return t;
}

// A grid of (n + 1)^2 vertices over the screen box, its depth a plane of
// the position, its texture repeating twice; cells split into two triangles,
// counter-clockwise on the screen.
void DrawGrid(swr::RasterizerSubdivAffine& r, int x0, int y0, int x1, int y1, int n, int64_t z00, int64_t zPerX,
              int64_t zPerY, int32_t tint) {
  std::vector<ClipVertex> v;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const int32_t x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * j / n;
      const int32_t z = static_cast<int32_t>(z00 + zPerX * (x - x0) + zPerY * (y - y0));
      v.push_back(Vertex(x, y, z, {0x20000 * i / n, 0x20000 * j / n, 0x10000, tint, 0x10000}));
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const size_t a = static_cast<size_t>(j * (n + 1) + i), b = a + 1, c = a + static_cast<size_t>(n + 1),
                   d = c + 1;
      r.DrawTriangle(&v[a], &v[c], &v[d]);
      r.DrawTriangle(&v[a], &v[d], &v[b]);
    }
  }
}

std::vector<uint16_t> RenderMesh() {
  RasterTarget target(kW, kH, swr_test::Rgb565(2, 4, 8), 0xFFFF);
  const auto texels = MeshTexture();
  BindTexture(texels, 32, 32, 0xF810, true);
  // The running system's 3D variant (texture, depth test) and the coloured
  // one beside it.
  auto textured = MakeRasterizer(9, 0, 0, kW, kH);
  auto tinted = MakeRasterizer(13, 0, 0, kW, kH);
  // A floor receding to the right and a wall leaning toward the viewer
  // downward cut through each other along a slanted line.
  DrawGrid(textured, 16 * 4 + 5, 16 * 10 + 3, 16 * 120 + 9, 16 * 90 + 11, 6, 0x20000000, 0x40000, 0, 0x10000);
  DrawGrid(tinted, 16 * 20 + 7, 16 * 2 + 1, 16 * 110 + 3, 16 * 80 + 13, 5, 0x48000000, 0, -0x60000, 0x8000);
  // A small grid in front of both, partly off the screen's left edge.
  DrawGrid(textured, -16 * 12 - 5, 16 * 60 + 6, 16 * 30 + 2, 16 * 94 + 9, 3, 0x08000000, 0x1000, 0x1000, 0x10000);
  std::vector<uint16_t> picture;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) picture.push_back(target.Colour(x, y));
  EXPECT_TRUE(target.GuardsIntact());
  return picture;
}

TEST(GoldenMesh, TexturedDepthTestedMeshMatchesThePicture) {
  const std::vector<uint16_t> picture = RenderMesh();
  // The scene shows all of its parts: texture, tint, key holes, background.
  std::vector<int> seen(65536, 0);
  for (uint16_t c : picture) seen[c] = 1;
  int colours = 0;
  for (int s : seen) colours += s;
  EXPECT_GT(colours, 20);
  if (test_support::UpdatingGoldens()) {
    std::vector<uint8_t> bgra;
    for (uint16_t c : picture) {
      const int r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
      bgra.push_back(static_cast<uint8_t>((b5 << 3) | (b5 >> 2)));
      bgra.push_back(static_cast<uint8_t>((g6 << 2) | (g6 >> 4)));
      bgra.push_back(static_cast<uint8_t>((r5 << 3) | (r5 >> 2)));
      bgra.push_back(255);
    }
    ASSERT_EQ(SavePngFile(GoldenPath().c_str(), bgra.data(), kW, kH), 1);
    GTEST_SKIP() << test_support::GoldenWritten(GoldenPath());
  }
  int width = 0, height = 0, rowBytes = 0, channels = 0;
  ASSERT_EQ(LoadPngFile(GoldenPath().c_str(), &width, &height, &rowBytes, &channels), 1) << GoldenPath();
  ASSERT_EQ(width, kW);
  ASSERT_EQ(height, kH);
  ASSERT_GE(channels, 3);
  std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes * height));
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  const int read = ReadPngRows(pixels.data(), rows.data());
  EndPngRead();
  ASSERT_EQ(read, 1);
  int differing = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &pixels[static_cast<size_t>(y * rowBytes + x * channels)];
      const uint16_t golden = swr_test::Rgb565(p[0] >> 3, p[1] >> 2, p[2] >> 3);
      const uint16_t drawn = picture[static_cast<size_t>(y * kW + x)];
      if (golden != drawn && ++differing <= 10) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": drawn " << std::hex << drawn << ", picture " << golden;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace

// Image files made by the tests themselves (bitmaps written field by
// field), a temporary folder, and colours in the engine's 0xBBGGRR form.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace sprite_test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}
// As the engine writes colours: 0xBBGGRR.
inline int32_t Colour(const Rgb& c) { return c.r | (c.g << 8) | (c.b << 16); }
inline Rgb FromColour(int32_t c) { return {c & 255, (c >> 8) & 255, (c >> 16) & 255}; }

const Rgb kKey{255, 0, 128};  // the default transparent colour 0x8000FF

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 255);
  out.push_back((v >> 8) & 255);
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 24-bit bitmap (40-byte header, rows bottom-up) of pixel(x, y), y from
// the top.
inline std::vector<uint8_t> Bitmap24(int w, int h, const std::function<Rgb(int, int)>& pixel) {
  const uint32_t rowSize = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, 54 + rowSize * h);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, 24);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      Rgb c = pixel(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    out.resize(out.size() + rowSize - w * 3, 0);
  }
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh temporary folder, removed again at the end.
using TempFolder = test_support::TempFolder<>;

}  // namespace sprite_test

// The bitmap reader, the PNG reader over the PNG glue, and the renderer's
// image load that tries one and then the other.
#include "image_decoding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/host_paths.h"
#include "runtime/png_glue.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;
// Channel masks after the info header: a 32-bit image with the usual masks
// is laid out like an uncompressed one. Any other layout would come out in
// wrong colours, so it is refused.
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kUsualMasks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};  // red, green, blue

// Bounds-checked little-endian reads over the file's bytes.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
  bool U16(size_t at, uint32_t& v) const {
    if (!Has(at, 2)) return false;
    v = data_[at] | (uint32_t{data_[at + 1]} << 8);
    return true;
  }
  bool U32(size_t at, uint32_t& v) const {
    if (!Has(at, 4)) return false;
    v = data_[at] | (uint32_t{data_[at + 1]} << 8) | (uint32_t{data_[at + 2]} << 16) |
        (uint32_t{data_[at + 3]} << 24);
    return true;
  }
  const uint8_t* At(size_t at) const { return data_ + at; }

 private:
  const uint8_t* data_;
  size_t size_;
};

struct PaletteEntry {
  uint8_t r, g, b;
};

bool ApplyKey(uint8_t* p, int32_t key) {
  if (key == -1) return false;
  const int32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
  if (colour != key) return false;
  p[0] = p[1] = p[2] = p[3] = 0;
  return true;
}

bool DecodeBmpChecked(const uint8_t* data, size_t size, int32_t key, ImageBuffer& image) {
  ByteReader in(data, size);
  if (!in.Has(0, 2) || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t pixelOffset = 0, headerSize = 0;
  if (!in.U32(10, pixelOffset) || !in.U32(14, headerSize)) return false;

  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = kUncompressed;
  if (headerSize == kCoreHeaderSize) {
    uint32_t w = 0, h = 0, planes = 0;
    if (!in.U16(18, w) || !in.U16(20, h) || !in.U16(22, planes) || !in.U16(24, bits)) return false;
    width = w;
    height = h;
  } else if (headerSize == kInfoHeaderSize) {
    uint32_t w = 0, h = 0, planes = 0, rest = 0;
    if (!in.U32(18, w) || !in.U32(22, h) || !in.U16(26, planes) || !in.U16(28, bits) ||
        !in.U32(30, compression) || !in.Has(34, 20) || !in.U32(50, rest))
      return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
  } else {
    return false;
  }

  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // Run-length and other packed forms are not read as raw rows.
  if (compression != kUncompressed && !(compression == kBitFields && bits == 32)) return false;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width < 1 || width > ImageBuffer::kMaxDimension || height < 1 || height > ImageBuffer::kMaxDimension)
    return false;
  if (width * height * ImageBuffer::kBytesPerPixel > ImageBuffer::kMaxBytes) return false;
  if (pixelOffset > size) return false;

  const size_t headerEnd = kFileHeaderSize + headerSize;
  if (compression == kBitFields) {
    // The masks must lie before the pixels, and be the usual ones.
    if (pixelOffset < headerEnd + sizeof kUsualMasks) return false;
    for (size_t i = 0; i < 3; ++i) {
      uint32_t mask = 0;
      if (!in.U32(headerEnd + 4 * i, mask) || mask != kUsualMasks[i]) return false;
    }
  }
  const bool indexed = bits <= 8;
  // The gap between the headers and the pixel data holds the palette.
  const bool gap = pixelOffset > kFileHeaderSize + kInfoHeaderSize;
  std::vector<PaletteEntry> palette;
  size_t rowsStart = headerEnd;
  if (headerSize == kCoreHeaderSize) {
    if (gap && indexed) {
      const size_t entries = size_t{1} << bits;
      if (!in.Has(headerEnd, entries * 3)) return false;
      for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = in.At(headerEnd + i * 3);
        palette.push_back({e[2], e[1], e[0]});
      }
      rowsStart = headerEnd + entries * 3;
    } else if (gap) {
      rowsStart = pixelOffset;
    }
  } else if (gap) {
    const size_t bytes = pixelOffset - headerEnd;
    if (indexed) {
      // Entries past the largest index are never looked up.
      const size_t entries = std::min<size_t>(bytes / 4, size_t{1} << bits);
      for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = in.At(headerEnd + i * 4);
        palette.push_back({e[2], e[1], e[0]});
      }
    }
    rowsStart = pixelOffset;
  }
  if (indexed && palette.empty()) return false;

  const size_t rowSize = static_cast<size_t>((width * bits + 31) / 32) * 4;
  if (!in.Has(rowsStart, rowSize * static_cast<size_t>(height))) return false;

  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (!image.Allocate(w, h)) return false;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t stored = topDown ? y : h - 1 - y;
    const uint8_t* row = in.At(rowsStart + static_cast<size_t>(stored) * rowSize);
    uint8_t* out = image.Pixel(0, y);
    for (int32_t x = 0; x < w; ++x, out += 4) {
      if (indexed) {
        uint32_t index = 0;
        if (bits == 1)
          index = (row[x / 8] >> (7 - x % 8)) & 1;
        else if (bits == 4)
          index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
        else
          index = row[x];
        if (index < palette.size()) {
          out[0] = palette[index].r;
          out[1] = palette[index].g;
          out[2] = palette[index].b;
        }
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
      }
      out[3] = 255;
      ApplyKey(out, key);
    }
  }
  return true;
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, int32_t key, ImageBuffer& image) {
  if (data && DecodeBmpChecked(data, size, key, image)) return true;
  image.Free();
  return false;
}

bool ImageBuffer::LoadBmp(const char* path, int32_t key) {
  int fd = path ? morvane::OpenFileForReading(path) : -1;
  if (fd < 0) {
    Free();
    return false;
  }
  // A bitmap the reader accepts has no more pixel bytes than its decoded
  // image; what lies further than that past a generous header is never read.
  constexpr int64_t kMaxRead = ImageBuffer::kMaxBytes + (int64_t{1} << 20);
  struct stat st;
  std::vector<uint8_t> bytes;
  bool read = false;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(st.st_size, kMaxRead));
    bytes.resize(n);
    read = morvane::ReadFully(fd, bytes.data(), n) == n;
  }
  morvane::CloseHostFile(fd);
  if (!read) {
    Free();
    return false;
  }
  return DecodeBmp(bytes.data(), bytes.size(), key, *this);
}

bool ImageBuffer::LoadFile(const char* path, int32_t key) {
  int w = 0, h = 0, rowBytes = 0, channels = 0;
  if (!path || !LoadPngFile(path, &w, &h, &rowBytes, &channels)) return false;
  const size_t blockSize = static_cast<size_t>(h) * static_cast<size_t>(rowBytes) + 72;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(blockSize));
  uint8_t** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(h)));
  // A damaged or short file is a failed load, not a half-black picture.
  const bool ok = block && rows && ReadPngRows(block, rows) && Allocate(w, h);
  if (ok) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = rows[y];
      uint8_t* out = Pixel(0, y);
      for (int x = 0; x < w; ++x, out += 4) {
        if (channels == 4) {
          std::memcpy(out, src + x * 4, 4);
        } else if (channels == 3) {
          std::memcpy(out, src + x * 3, 3);
          out[3] = 255;
          ApplyKey(out, key);
        } else {
          out[0] = out[1] = out[2] = src[x];
          out[3] = 255;
        }
      }
    }
  }
  std::free(rows);
  std::free(block);
  EndPngRead();
  return ok;
}

bool LoadImageFile(ImageBuffer& image, const char* path, int32_t key) {
  return image.LoadBmp(path, key) || image.LoadFile(path, key);
}

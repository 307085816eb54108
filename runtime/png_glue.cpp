/*
 * Wraps libpng to read PNG files into 8-bit rows and to encode BGRA pixels as PNG bytes. A read
 * lives in file-scope globals: LoadPngFile opens the file, sets up the expansions and checks the
 * resulting layout; ReadPngRows decodes into the caller's buffer; EndPngRead tears everything
 * down. Errors inside libpng print the file name and longjmp back to the setjmp of the function
 * that is running. EncodePng gathers the file in a vector through the write callback, and
 * SavePngFile hands the bytes to the host helper that replaces the target.
 */
#include "png_glue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_paths.h"
#include "image_buffer.h"

namespace {

// The file being read.
struct PngFileRecord {
  // handle stays -1 until a file is opened, and size is 0 when fstat fails. position counts the
  // bytes libpng has asked for.
  int handle = -1;
  int64_t size = 0;
  int64_t position = 0;
};

// The file being written, gathered in memory until it is complete.
struct PngOutputRecord {
  // Grows with each write callback; EncodePng moves it to the caller only after the whole file is
  // written.
  std::vector<uint8_t> bytes;
};

// These are non-null only from a successful set-up in LoadPngFile until EndPngRead, and
// ReadPngRows refuses to run without them.
png_structp ReadPng = nullptr;
png_infop ReadInfo = nullptr;
PngFileRecord* ReadFile = nullptr;
// The name of the file being read, for libpng's messages.
std::string ReadPath;
// The layout from the last accepted header; ReadPngRows sizes its row pointers and its clearing
// from it. A pass count of 1 means the image is not interlaced.
int ReadHeight = 0;
size_t ReadRowBytes = 0;
int ReadPasses = 1;

// Colours of the suggested palette: the 3-3-2 colour cube.
void FillSuggestedPalette(png_colorp palette) {
  // Index bits 7-5 give red, 4-2 green and 1-0 blue, each scaled to 0-255. Index 0xE3 is red 7,
  // green 0, blue 3, which gives 255, 0, 255.
  for (int i = 0; i < 256; ++i) {
    palette[i].red = static_cast<png_byte>(((i >> 5) & 7) * 255 / 7);
    palette[i].green = static_cast<png_byte>(((i >> 2) & 7) * 255 / 7);
    palette[i].blue = static_cast<png_byte>((i & 3) * 255 / 3);
  }
}

// libpng's own messages say what is wrong but not with which file: these
// say both, on standard error as libpng's would. The error handler must not
// return; it goes back to the guard set around the read or the write.
void PngErrorNamingFile(png_structp png, png_const_charp message) {
  // The error pointer is the name given when the libpng struct was created.
  const char* path = static_cast<const char*>(png_get_error_ptr(png));
  std::fprintf(stderr, "libpng error: %s: %s\n", path ? path : "", message ? message : "");
  std::fflush(stderr);
  // The jump lands at the png_jmpbuf set most recently; returning from here would let libpng carry
  // on.
  png_longjmp(png, 1);
}

void PngWarningNamingFile(png_structp png, png_const_charp message) {
  const char* path = static_cast<const char*>(png_get_error_ptr(png));
  std::fprintf(stderr, "libpng warning: %s: %s\n", path ? path : "", message ? message : "");
}

}  // namespace

// The record comes from png_set_read_fn in LoadPngFile, and libpng asks for exact byte counts.
void PngReadCallback(png_structp png, png_bytep buffer, png_size_t count) {
  auto* file = static_cast<PngFileRecord*>(png_get_io_ptr(png));
  if (count == 0 || !file) return;
  file->position += static_cast<int64_t>(count);
  // A short read would leave libpng decoding bytes that were never read.
  if (morvane::ReadFully(file->handle, buffer, count) != count) png_error(png, "Read Error");
}

void PngWriteCallback(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<PngOutputRecord*>(png_get_io_ptr(png));
  if (count == 0 || !out) return;
  bool failed = false;
  // A failed allocation is caught, and png_error is raised only after the handler ends, so the
  // longjmp never leaves from inside a catch block.
  try {
    out->bytes.insert(out->bytes.end(), data, data + count);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "Write Error");
}

// Nothing to flush: output stays in memory until the encode ends.
void PngFlushCallback(png_structp) {}

void EndPngRead() {
  // The info struct is destroyed along with the read struct. Every global is reset, so a second
  // call does nothing.
  if (ReadPng) png_destroy_read_struct(&ReadPng, ReadInfo ? &ReadInfo : nullptr, nullptr);
  ReadPng = nullptr;
  ReadInfo = nullptr;
  if (ReadFile) {
    morvane::CloseHostFile(ReadFile->handle);
    delete ReadFile;
    ReadFile = nullptr;
  }
  ReadPath.clear();
  ReadHeight = 0;
  ReadRowBytes = 0;
  ReadPasses = 1;
}

int LoadPngFile(const char* path, int* width, int* height, int* rowBytes, int* channels) {
  // Any earlier read is ended first, so only one read is ever open.
  EndPngRead();
  if (!path) return 0;
  int fd = morvane::OpenFileForReading(path);
  if (fd < 0) return 0;
  ReadFile = new PngFileRecord;
  ReadFile->handle = fd;
  struct stat st;
  ReadFile->size = fstat(fd, &st) == 0 ? st.st_size : 0;

  ReadPath = path;
  // ReadPath owns the name for as long as libpng may print it; the pointer passed is ReadPath's
  // own buffer.
  ReadPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(ReadPath.c_str()), PngErrorNamingFile,
                                   PngWarningNamingFile);
  if (ReadPng) ReadInfo = png_create_info_struct(ReadPng);
  if (!ReadPng || !ReadInfo) {
    EndPngRead();
    return 0;
  }
  png_set_read_fn(ReadPng, ReadFile, PngReadCallback);
  // An image wider or higher than the limit makes png_read_info fail through the error handler.
  png_set_user_limits(ReadPng, ImageBuffer::kMaxDimension, ImageBuffer::kMaxDimension);

  // Any libpng error from png_read_info to the end of this function lands here, and the read is
  // torn down.
  if (setjmp(png_jmpbuf(ReadPng))) {
    EndPngRead();
    return 0;
  }
  png_read_info(ReadPng, ReadInfo);
  const int colourType = png_get_color_type(ReadPng, ReadInfo);
  const int depth = png_get_bit_depth(ReadPng, ReadInfo);
  // Palette images and low-depth grey become 8-bit, and a tRNS chunk becomes an alpha channel, so
  // a palette image with transparency ends up as 4-channel RGBA.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(ReadPng);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(ReadPng);
  if (png_get_valid(ReadPng, ReadInfo, PNG_INFO_tRNS)) png_set_expand(ReadPng);
  if (depth == 16) png_set_strip_16(ReadPng);
  if (depth < 8) png_set_packing(ReadPng);
  // Interlaced images are combined into whole rows by libpng; it must know
  // before the header is updated.
  ReadPasses = png_set_interlace_handling(ReadPng);
  png_read_update_info(ReadPng, ReadInfo);

  const int outChannels = png_get_channels(ReadPng, ReadInfo);
  const int outDepth = png_get_bit_depth(ReadPng, ReadInfo);
  const int outType = png_get_color_type(ReadPng, ReadInfo);
  const png_uint_32 w = png_get_image_width(ReadPng, ReadInfo);
  const png_uint_32 h = png_get_image_height(ReadPng, ReadInfo);
  const size_t rb = png_get_rowbytes(ReadPng, ReadInfo);
  // Two channels (grey with alpha) are refused here without a message.
  if (outChannels != 1 && outChannels != 3 && outChannels != 4) {
    EndPngRead();
    return 0;
  }
  if (outDepth != 8) {
    std::printf("File %s has bit depth %d.\n", path, outDepth);
    std::puts("Only bit depth of 8 is supported.");
    EndPngRead();
    return 0;
  }
  if (outType != PNG_COLOR_TYPE_GRAY && outType != PNG_COLOR_TYPE_RGB && outType != PNG_COLOR_TYPE_RGB_ALPHA) {
    std::printf("File %s has unsupported color type.\n", path);
    std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
    EndPngRead();
    return 0;
  }
  // The product is taken in double, so a large row size times the height cannot wrap: 40000 bytes
  // times 30000 rows is exactly 1.2e9.
  if (h == 0 || w == 0 || static_cast<double>(rb) * h > static_cast<double>(ImageBuffer::kMaxBytes)) {
    EndPngRead();
    return 0;
  }
  ReadHeight = static_cast<int>(h);
  ReadRowBytes = rb;
  if (width) *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  if (rowBytes) *rowBytes = static_cast<int>(rb);
  if (channels) *channels = outChannels;
  return 1;
}

int ReadPngRows(uint8_t* buffer, uint8_t** rows) {
  // Needs a successful LoadPngFile first. rows must hold ReadHeight pointers, and buffer must hold
  // height x rowBytes bytes.
  if (!ReadPng || !buffer || !rows) return 0;
  for (int i = 0; i < ReadHeight; ++i) rows[i] = buffer + static_cast<size_t>(i) * ReadRowBytes;
  // volatile keeps the count reliable after the longjmp back to the setjmp below.
  volatile int rowsRead = 0;
  if (setjmp(png_jmpbuf(ReadPng))) {
    // Rows of a progressive image arrive in order, so the ones before the
    // failure are whole; an interlaced image is incomplete everywhere.
    const int first = ReadPasses == 1 ? rowsRead : 0;
    for (int i = first; i < ReadHeight; ++i) std::memset(rows[i], 0, ReadRowBytes);
    return 0;
  }
  if (ReadPasses == 1) {
    for (int i = 0; i < ReadHeight; ++i) {
      // Rows are read one at a time so that rowsRead says how many are whole if the file fails
      // part-way.
      png_read_row(ReadPng, rows[i], nullptr);
      rowsRead = i + 1;
    }
  } else {
    // An interlaced image needs every pass over every row, so it is read in one call.
    png_read_image(ReadPng, rows);
  }
  return 1;
}

bool EncodePng(const uint8_t* pixels, int width, int height, const char* name, std::vector<uint8_t>* bytes) {
  if (!bytes) return false;
  bytes->clear();
  // bytes is cleared before the checks, so it is empty on every failure path.
  if (!pixels || width <= 0 || height <= 0 || width > ImageBuffer::kMaxDimension ||
      height > ImageBuffer::kMaxDimension)
    return false;
  PngOutputRecord out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, const_cast<char*>(name ? name : ""),
                                            PngErrorNamingFile, PngWarningNamingFile);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // When the write struct exists but the info struct does not, only the write struct is destroyed.
  if (!info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set after the guard; volatile so that the error path sees them.
  png_colorp volatile palette = nullptr;
  png_bytepp volatile rowPointers = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    // png_free ignores null, so the error path frees whatever was allocated before the failure.
    png_free(png, palette);
    png_free(png, rowPointers);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, PngWriteCallback, PngFlushCallback);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  palette = static_cast<png_colorp>(png_malloc(png, 256 * sizeof(png_color)));
  FillSuggestedPalette(palette);
  png_set_PLTE(png, info, palette, 256);
  png_color_16 background = {};
  background.red = background.green = background.blue = 255;
  png_set_bKGD(png, info, &background);
  png_write_info(png, info);
  png_set_packing(png);
  // png_set_bgr makes libpng take the caller's blue, green, red, alpha order and store it as RGBA.
  png_set_bgr(png);

  rowPointers = static_cast<png_bytepp>(png_malloc(png, static_cast<size_t>(height) * sizeof(png_bytep)));
  // Rows are tightly packed, width x 4 bytes each, with the first row at the top.
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int i = 0; i < height; ++i) rowPointers[i] = const_cast<png_bytep>(pixels + static_cast<size_t>(i) * stride);
  png_write_image(png, rowPointers);
  png_write_end(png, info);
  png_free(png, palette);
  png_free(png, rowPointers);
  png_destroy_write_struct(&png, &info);
  *bytes = std::move(out.bytes);
  return true;
}

int SavePngFile(const char* path, const uint8_t* pixels, int width, int height) {
  if (!path || !*path) return 0;
  std::vector<uint8_t> bytes;
  if (!EncodePng(pixels, width, height, path, &bytes)) return 0;
  // The target is touched only after the whole file has been encoded.
  return morvane::ReplaceFileContents(path, bytes.data(), bytes.size()) ? 1 : 0;
}

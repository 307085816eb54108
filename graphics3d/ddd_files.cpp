// The object file forms: the binary .ddd form (read and written) and the
// "DDDA" text form (read), converted to the stored mesh form.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "error_log.h"
#include "mesh_object.h"
#include "numbers.h"
#include "object_file_io.h"

namespace {

constexpr int32_t kDddMagic = 13021975;
constexpr double kDddVersion = 1.02;
constexpr size_t kHeaderBytes = 4 + 8 + 4 + 4 + 4;
constexpr size_t kFrameHeaderBytes = 4 + 12 + 12;
constexpr size_t kVertexBytes = 5;
// The text form expands every polygon once per keyframe; more packed
// vertices than this from one text file are refused as out of memory. Each
// keyframe counts as one more, so a file of many empty keyframes is held to
// the same bound.
constexpr int64_t kMaxTextVertices = int64_t{1} << 21;

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ToSigned32(uint32_t v) {
  int32_t out;
  std::memcpy(&out, &v, sizeof(out));
  return out;
}

float ToFloat32(uint32_t v) {
  float out;
  std::memcpy(&out, &v, sizeof(out));
  return out;
}

// Reads little-endian fields byte by byte from a bounded block.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  size_t Remaining() const { return left_; }
  bool Int32(int32_t& out) {
    if (left_ < 4) return false;
    out = ToSigned32(ReadLe32(p_));
    Advance(4);
    return true;
  }
  bool Float32(float& out) {
    if (left_ < 4) return false;
    out = ToFloat32(ReadLe32(p_));
    Advance(4);
    return true;
  }
  bool Float64(double& out) {
    if (left_ < 8) return false;
    const uint64_t bits = static_cast<uint64_t>(ReadLe32(p_)) | (static_cast<uint64_t>(ReadLe32(p_ + 4)) << 32);
    std::memcpy(&out, &bits, sizeof(out));
    Advance(8);
    return true;
  }
  const uint8_t* Take(size_t n) {
    const uint8_t* at = p_;
    Advance(n);
    return at;
  }

 private:
  void Advance(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const uint8_t* p_;
  size_t left_;
};

// Appends little-endian fields.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Uint32(uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  }
  void Int32(int32_t v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    Uint32(bits);
  }
  void Float32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    Uint32(bits);
  }
  void Float64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    Uint32(static_cast<uint32_t>(bits));
    Uint32(static_cast<uint32_t>(bits >> 32));
  }
  void Byte(uint8_t v) { out_.push_back(v); }

 private:
  std::vector<uint8_t>& out_;
};

enum class LoadFailure { kRead, kVersion, kMemory };

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// ---- Text form tokens ----

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class TextTokens {
 public:
  TextTokens(const char* data, size_t size) : p_(data), end_(data + size) {}

  // Skips separators and whole comments; true when a token follows.
  bool MoreTokens() {
    while (p_ < end_) {
      if (IsSeparator(*p_)) {
        ++p_;
      } else if (*p_ == '#') {
        while (p_ < end_ && *p_ != '\n') ++p_;
      } else {
        return true;
      }
    }
    return false;
  }

  // The next token into buffer and its length (a token may hold NUL bytes);
  // false at the end of the text. A token that does not fit the buffer sets
  // the overflow flag instead of being copied.
  bool Next(char* buffer, size_t capacity, size_t* tokenLength = nullptr) {
    buffer[0] = '\0';
    if (tokenLength) *tokenLength = 0;
    if (!MoreTokens()) return false;
    const char* start = p_;
    while (p_ < end_ && !IsSeparator(*p_) && *p_ != '#') ++p_;
    const auto length = static_cast<size_t>(p_ - start);
    if (length >= capacity) {
      overflow_ = true;
      return false;
    }
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    if (tokenLength) *tokenLength = length;
    return true;
  }

  // A rough bound on the number tokens left: each takes a character and a
  // separator, except the last.
  int64_t NumbersLeftBound() const { return static_cast<int64_t>(end_ - p_) / 2 + 1; }
  bool Overflowed() const { return overflow_; }

 private:
  const char* p_;
  const char* end_;
  bool overflow_ = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the longest leading decimal number of the token (sign,
// digits, fraction, exponent) rounded to single precision, the way the C
// library reads it: a value beyond the float range is infinite, one below
// the smallest float is 0 (each with its sign). 0 when there is no number.
float LeadingNumber(const char* token) {
  const char* p = token;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* digitsStart = p;
  int64_t digits = 0;
  // The power of ten of the first digit that is not 0, before the exponent:
  // it tells an overflow from an underflow.
  bool significant = false;
  int64_t firstPower = 0;
  int64_t integerDigits = 0;
  int64_t firstInteger = -1;  // index of the first significant integer digit
  while (IsDigit(*p)) {
    if (firstInteger < 0 && *p != '0') firstInteger = integerDigits;
    ++integerDigits;
    ++p;
  }
  digits = integerDigits;
  if (firstInteger >= 0) {
    significant = true;
    firstPower = integerDigits - 1 - firstInteger;
  }
  if (*p == '.') {
    ++p;
    int64_t place = 0;
    while (IsDigit(*p)) {
      ++place;
      if (!significant && *p != '0') {
        significant = true;
        firstPower = -place;
      }
      ++p;
      ++digits;
    }
  }
  if (digits == 0) return 0.0f;
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool minus = false;
    if (*q == '+' || *q == '-') minus = *q++ == '-';
    if (IsDigit(*q)) {
      constexpr int64_t kExponentCap = 1000000000;  // far beyond any float
      while (IsDigit(*q)) {
        exponent = exponent * 10 + (*q - '0');
        if (exponent > kExponentCap) exponent = kExponentCap;
        ++q;
      }
      if (minus) exponent = -exponent;
      p = q;
    }
  }
  float value = 0.0f;
  const auto result = std::from_chars(digitsStart, p, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    value = significant && firstPower + exponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  else if (result.ec != std::errc())
    value = 0.0f;
  return negative ? -value : value;
}

class TextNumbers {
 public:
  TextNumbers(DddTextObject& object, TextTokens& tokens) : object_(object), tokens_(tokens) {}
  float Number() {
    if (!tokens_.Next(object_.tokenBuffer, DddTextObject::kTokenBufferSize)) return 0.0f;
    return LeadingNumber(object_.tokenBuffer);
  }
  int Count() { return morvane::ToInt(Number()); }
  // Room for count entries of perEntry numbers, no more than the text holds
  // (0 for none).
  int Reservable(int count, int perEntry) const {
    if (count <= 0) return 0;
    const int64_t bound = tokens_.NumbersLeftBound() / perEntry + 1;
    return static_cast<int>(count < bound ? count : bound);
  }
  bool More() { return tokens_.MoreTokens(); }

 private:
  DddTextObject& object_;
  TextTokens& tokens_;
};

template <class T>
void SetExactGrowth(GrowableArray<T>& array) {
  array.growthStep = 1;
  array.firstSize = 1;
}

// Room for n appended elements in an array of exact growth; nothing at all
// for none, so an empty list costs no block.
template <class T>
void ReserveForAdding(GrowableArray<T>& array, int64_t n) {
  if (n > 0) array.Reserve(n);
}

}  // namespace

void DddTextObject::Clear() {
  tokenBuffer[0] = '\0';
  polygons.Release();
  texCoords.Release();
  frames.Release();
}

bool MeshObject::ParseDddText(DddTextObject& object, const char* data, size_t size) {
  object.Clear();
  if (data == nullptr) return false;
  TextTokens tokens(data, size);
  // The whole first token is the word: a NUL inside it is no end.
  size_t length = 0;
  if (!tokens.Next(object.tokenBuffer, DddTextObject::kTokenBufferSize, &length)) return false;
  if (length != 4 || std::memcmp(object.tokenBuffer, "DDDA", 4) != 0) return false;
  TextNumbers numbers(object, tokens);
  const float version = numbers.Number();
  if (!(version <= 1.1f)) return false;
  const bool withNormals = version >= 1.1f;

  // Lists hold exactly what is read; a count that runs past the end of the
  // text stops there instead of adding zeros.
  SetExactGrowth(object.texCoords);
  const int texCount = numbers.Count();
  ReserveForAdding(object.texCoords, static_cast<int64_t>(numbers.Reservable(texCount, 2)) * 2);
  for (int i = 0; i < texCount && numbers.More(); ++i) {
    object.texCoords.Add(numbers.Number());
    object.texCoords.Add(numbers.Number());
  }

  SetExactGrowth(object.polygons);
  const int polygonCount = numbers.Count();
  ReserveForAdding(object.polygons, numbers.Reservable(polygonCount, 4));
  for (int i = 0; i < polygonCount && numbers.More(); ++i) {
    DddTextPolygon polygon;
    SetExactGrowth(polygon.vertexIndices);
    SetExactGrowth(polygon.texCoordIndices);
    polygon.r = numbers.Count();
    polygon.g = numbers.Count();
    polygon.b = numbers.Count();
    const int corners = numbers.Count();
    const int room = numbers.Reservable(corners, 2);
    ReserveForAdding(polygon.vertexIndices, room);
    ReserveForAdding(polygon.texCoordIndices, room);
    for (int c = 0; c < corners && numbers.More(); ++c) {
      polygon.vertexIndices.Add(numbers.Count());
      polygon.texCoordIndices.Add(numbers.Count());
    }
    object.polygons.Add(std::move(polygon));
  }

  SetExactGrowth(object.frames);
  const int frameCount = numbers.Count();
  ReserveForAdding(object.frames, numbers.Reservable(frameCount, 1));
  const int perVertex = withNormals ? 6 : 3;
  for (int k = 0; k < frameCount && numbers.More(); ++k) {
    GrowableArray<DddTextVertex> frame;
    SetExactGrowth(frame);
    const int vertexCount = numbers.Count();
    ReserveForAdding(frame, numbers.Reservable(vertexCount, perVertex));
    for (int i = 0; i < vertexCount && numbers.More(); ++i) {
      DddTextVertex v{};
      v.x = numbers.Number();
      v.y = numbers.Number();
      v.z = numbers.Number();
      if (withNormals) {
        v.nx = numbers.Number();
        v.ny = numbers.Number();
        v.nz = numbers.Number();
      }
      frame.Add(v);
    }
    object.frames.Add(std::move(frame));
  }
  // A token too long for the reader's buffer makes the whole text invalid.
  return !tokens.Overflowed();
}

bool MeshObject::LoadDddText(DddTextObject& object, const char* fileName) {
  object.Clear();
  ObjectFileBytes bytes;
  if (ReadObjectFile(fileName, bytes) != ObjectFileRead::kOk) return false;
  return ParseDddText(object, reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
}

bool MeshObject::LoadDdd(const char* fileName) {
  Clear(true);
  ObjectFileBytes bytes;
  switch (ReadObjectFile(fileName, bytes)) {
    case ObjectFileRead::kCannotOpen:
      return false;
    case ObjectFileRead::kNoMemory:
      AppendErrorLog("# malloc error");
      AppendErrorLog(fileName);
      return false;
    case ObjectFileRead::kOk:
      break;
  }
  return LoadDddFromMemory(bytes.data.get(), bytes.size, fileName);
}

namespace {

// Which colour indices are markers. A marker record only starts a new
// primitive: it needs no texture coordinates, and its other bytes mean
// nothing (writers may leave anything there).
struct ColourIndexInfo {
  uint8_t marker[256];
};

uint64_t ReadLe64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadLe32(p)) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32);
}

static_assert(sizeof(MeshPackedVertex) == 7, "packed vertices are seven bytes without padding");

// 5-byte records (x, y, z, normal, colour) to packed vertices without
// tangent and bitangent indices, checking on the way that every colour index
// lies inside the colour table, that every normal index of a record that is
// not a marker lies inside the normal table (a marker's that does not
// becomes 0), and that every vertex that is drawn has texture coordinates.
// False when one does not; the records are then partly unpacked.
bool UnpackRecords(const uint8_t* records, int count, const ColourIndexInfo& info, int colourCount, int texCount,
                   MeshPackedVertex* out) {
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  // An index that is too large leaves the top bit in its word: the unsigned
  // differences wrap around.
  uint32_t normalsOver = 0, coloursOver = 0;
  const uint32_t colourLimit = colourCount > 255 ? 256u : static_cast<uint32_t>(colourCount);
  auto unpack = [&](int t, uint32_t x, uint32_t y, uint32_t z, uint32_t normal, uint32_t colour) {
    normalsOver |= static_cast<uint32_t>(kVertexNormalCount - 1) - normal;
    coloursOver |= colourLimit - 1u - colour;
    uint8_t* o = bytes + static_cast<size_t>(t) * sizeof(MeshPackedVertex);
    o[0] = static_cast<uint8_t>(x);
    o[1] = static_cast<uint8_t>(y);
    o[2] = static_cast<uint8_t>(z);
    o[3] = static_cast<uint8_t>(normal);
    o[4] = 0;
    o[5] = 0;
    o[6] = static_cast<uint8_t>(colour);
  };
  // Eight bytes read at a time; the last record has fewer behind it.
  int t = 0;
  for (; t + 1 < count; ++t) {
    const uint64_t v = ReadLe64(records + static_cast<size_t>(t) * kVertexBytes);
    unpack(t, static_cast<uint32_t>(v & 0xFF), static_cast<uint32_t>((v >> 8) & 0xFF),
           static_cast<uint32_t>((v >> 16) & 0xFF), static_cast<uint32_t>((v >> 24) & 0xFF),
           static_cast<uint32_t>((v >> 32) & 0xFF));
  }
  for (; t < count; ++t) {
    const uint8_t* r = records + static_cast<size_t>(t) * kVertexBytes;
    unpack(t, r[0], r[1], r[2], r[3], r[4]);
  }
  if (coloursOver & 0x80000000u) return false;
  if (normalsOver & 0x80000000u) {
    // Only a marker may carry a normal index beyond the table, and it keeps
    // none: every index stays inside its table.
    for (int i = 0; i < count; ++i) {
      uint8_t* o = bytes + static_cast<size_t>(i) * sizeof(MeshPackedVertex);
      if (o[3] < kVertexNormalCount) continue;
      if (!info.marker[o[6]]) return false;
      o[3] = 0;
    }
  }
  for (int i = texCount; i < count; ++i)
    if (!info.marker[records[static_cast<size_t>(i) * kVertexBytes + 4]]) return false;
  return true;
}

}  // namespace

bool MeshObject::LoadDddFromMemory(const uint8_t* data, size_t size, const char* nameForLog) {
  Clear(true);
  auto fail = [&](LoadFailure why) {
    Clear(true);
    if (why == LoadFailure::kVersion) AppendErrorLog("Wrong .ddd version.");
    AppendErrorLog(why == LoadFailure::kMemory ? "# malloc error" : "# read error");
    AppendErrorLog(nameForLog ? nameForLog : "");
    return false;
  };
  if (data == nullptr) size = 0;

  if (size >= 4 && ToSigned32(ReadLe32(data)) == kDddMagic) {
    ByteReader in(data + 4, size - 4);
    double version = 0;
    int32_t frameCount = 0, colourCount = 0, texCount = 0;
    if (!in.Float64(version) || !in.Int32(frameCount) || !in.Int32(colourCount) || !in.Int32(texCount))
      return fail(LoadFailure::kRead);
    if (version != kDddVersion) return fail(LoadFailure::kVersion);
    // Every count is held against the bytes that remain before anything is
    // reserved, so a short file cannot ask for a huge allocation.
    if (frameCount < 0 || colourCount < 0 || texCount < 0) return fail(LoadFailure::kRead);
    if (static_cast<uint64_t>(colourCount) * 4 > in.Remaining()) return fail(LoadFailure::kRead);
    if (static_cast<uint64_t>(texCount) * 8 > in.Remaining() - static_cast<uint64_t>(colourCount) * 4)
      return fail(LoadFailure::kRead);
    if (static_cast<uint64_t>(frameCount) * kFrameHeaderBytes >
        in.Remaining() - static_cast<uint64_t>(colourCount) * 4 - static_cast<uint64_t>(texCount) * 8)
      return fail(LoadFailure::kRead);

    SetExactGrowth(colours);
    SetExactGrowth(texU);
    SetExactGrowth(texV);
    SetExactGrowth(keyframes);
    colours.Reserve(colourCount);
    ColourIndexInfo info{};
    for (int i = 0; i < colourCount; ++i) {
      int32_t c = 0;
      in.Int32(c);
      colours.Add(c);
      if (i < 256) info.marker[i] = IsPrimitiveMarker(c) ? 1 : 0;
    }
    ReserveExactly(texU, texCount);
    ReserveExactly(texV, texCount);
    const uint8_t* pairs = in.Take(static_cast<size_t>(texCount) * 8);
    for (int i = 0; i < texCount; ++i) {
      texU.data[i] = ToFloat32(ReadLe32(pairs + static_cast<size_t>(i) * 8));
      texV.data[i] = ToFloat32(ReadLe32(pairs + static_cast<size_t>(i) * 8 + 4));
    }
    texU.count = texV.count = texCount;

    keyframes.Reserve(frameCount);
    keyframes.Resize(frameCount);
    int32_t vertexCount0 = 0;
    for (int k = 0; k < frameCount; ++k) {
      MeshFrame& frame = keyframes[k];
      int32_t vertexCount = 0;
      if (!in.Int32(vertexCount) || !in.Float32(frame.offset[0]) || !in.Float32(frame.offset[1]) ||
          !in.Float32(frame.offset[2]) || !in.Float32(frame.scale[0]) || !in.Float32(frame.scale[1]) ||
          !in.Float32(frame.scale[2]))
        return fail(LoadFailure::kRead);
      if (k == 0) vertexCount0 = vertexCount;
      if (vertexCount < 0 || vertexCount != vertexCount0) return fail(LoadFailure::kRead);
      if (static_cast<uint64_t>(vertexCount) * kVertexBytes > in.Remaining()) return fail(LoadFailure::kRead);
      if (!AllFinite(frame.offset, 3) || !AllFinite(frame.scale, 3)) return fail(LoadFailure::kRead);
      ReserveExactly(frame.packed, vertexCount);
      const uint8_t* records = in.Take(static_cast<size_t>(vertexCount) * kVertexBytes);
      if (!UnpackRecords(records, vertexCount, info, colourCount, texCount, frame.packed.data))
        return fail(LoadFailure::kRead);
      frame.packed.count = vertexCount;
    }
    normalsFinal = 1;
    return true;
  }

  DddTextObject text;
  if (!ParseDddText(text, reinterpret_cast<const char*>(data), size)) return fail(LoadFailure::kRead);

  // The size of the mesh comes first, so that a file too large to load is
  // refused before anything else is looked at: per keyframe a fan marker and
  // the corners of every polygon, and the keyframe itself.
  int64_t perFrame = 0;
  for (const DddTextPolygon& polygon : text.polygons) perFrame += 1 + polygon.vertexIndices.count;
  const int64_t frameCount = text.frames.count;
  if (frameCount > 0 && perFrame + 1 > kMaxTextVertices / frameCount) return fail(LoadFailure::kMemory);

  // Every keyframe has the vertices the shortest one has, so a corner that
  // selects inside that one selects inside them all.
  int64_t shortest = std::numeric_limits<int64_t>::max();
  for (const auto& frame : text.frames)
    if (frame.count < shortest) shortest = frame.count;
  const int32_t texPairs = text.texCoords.count / 2;
  for (const DddTextPolygon& polygon : text.polygons)
    for (int c = 0; c < polygon.vertexIndices.count; ++c) {
      const int32_t vi = polygon.vertexIndices[c];
      const int32_t ti = polygon.texCoordIndices[c];
      if (vi < 0 || vi >= shortest) return fail(LoadFailure::kRead);
      if (texPairs > 0 && (ti < 0 || ti >= texPairs)) return fail(LoadFailure::kRead);
    }
  for (const auto& frame : text.frames)
    for (const DddTextVertex& v : frame)
      if (!AllFinite(&v.x, 1) || !AllFinite(&v.y, 1) || !AllFinite(&v.z, 1) || !AllFinite(&v.nx, 1) ||
          !AllFinite(&v.ny, 1) || !AllFinite(&v.nz, 1))
        return fail(LoadFailure::kRead);

  // Every array holds what the file gives: nothing for an empty keyframe.
  texU.Release();
  texV.Release();
  colours.growthStep = colours.firstSize = 16;  // at most 256 entries
  SetExactGrowth(keyframes);
  if (frameCount > 0) {
    keyframes.Reserve(frameCount);
    keyframes.Resize(text.frames.count);
  }
  GrowableArray<MeshDrawVertex> source;
  SetExactGrowth(source);
  ReserveForAdding(source, perFrame);
  for (int k = 0; k < text.frames.count; ++k) {
    const GrowableArray<DddTextVertex>& vertices = text.frames[k];
    MeshFrame& frame = keyframes[k];
    frame.source = std::move(source);
    frame.source.Clear();
    for (const DddTextPolygon& polygon : text.polygons) {
      MeshDrawVertex marker{};
      marker.colour = kMarkerFan;
      marker.rgb[0] = marker.rgb[1] = marker.rgb[2] = 1.0f;
      frame.source.Add(marker);
      const uint32_t r = static_cast<uint32_t>(polygon.r) & 0xFF;
      const uint32_t g = static_cast<uint32_t>(polygon.g) & 0xFF;
      const uint32_t b = static_cast<uint32_t>(polygon.b) & 0xFF;
      for (int c = 0; c < polygon.vertexIndices.count; ++c) {
        const DddTextVertex& tv = vertices[polygon.vertexIndices[c]];
        MeshDrawVertex v{};
        v.position[0] = tv.x;
        v.position[1] = tv.y;
        v.position[2] = tv.z;
        v.normal[0] = tv.nx;
        v.normal[1] = tv.ny;
        v.normal[2] = tv.nz;
        if (text.texCoords.count > 0) {
          const int ti = polygon.texCoordIndices[c];
          v.u = text.texCoords[ti * 2];
          v.v = text.texCoords[ti * 2 + 1];
        }
        v.colour = static_cast<int32_t>(r | (g << 8) | (b << 16));
        ColourToRgb(v.colour, v.rgb);
        frame.source.Add(v);
      }
    }
    // Packed at once, so only one keyframe's expanded vertices exist at a
    // time; the source storage moves on to the next keyframe.
    QuantiseFrame(k);
    source = std::move(frame.source);
  }
  normalsFinal = 0;
  return true;
}

void MeshObject::SerialiseDdd(std::vector<uint8_t>& out) const {
  out.clear();
  size_t size = kHeaderBytes + static_cast<size_t>(colours.count) * 4 + static_cast<size_t>(texU.count) * 8;
  for (const MeshFrame& frame : keyframes) size += kFrameHeaderBytes + static_cast<size_t>(frame.packed.count) * kVertexBytes;
  out.reserve(size);
  ByteWriter w(out);
  w.Int32(kDddMagic);
  w.Float64(kDddVersion);
  w.Int32(keyframes.count);
  w.Int32(colours.count);
  w.Int32(texU.count);
  for (int32_t c : colours) w.Int32(c);
  for (int j = 0; j < texU.count; ++j) {
    w.Float32(texU[j]);
    w.Float32(j < texV.count ? texV[j] : 0.0f);
  }
  for (const MeshFrame& frame : keyframes) {
    w.Int32(frame.packed.count);
    for (float f : frame.offset) w.Float32(f);
    for (float f : frame.scale) w.Float32(f);
    for (const MeshPackedVertex& p : frame.packed) {
      w.Byte(p.x);
      w.Byte(p.y);
      w.Byte(p.z);
      w.Byte(p.normalIndex);
      w.Byte(p.colourIndex);
    }
  }
}

bool MeshObject::SaveDdd(const char* fileName) const {
  std::vector<uint8_t> bytes;
  SerialiseDdd(bytes);
  return WriteObjectFile(fileName, bytes.data(), bytes.size());
}

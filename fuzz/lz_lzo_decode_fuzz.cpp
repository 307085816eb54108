// LZO1X streams behind their 32-bit length: decoding any bytes neither
// reads nor writes outside its buffers, a length field cannot ask for more
// memory than the input can fill, and encoding any bytes decodes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lz_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static auto codec = std::make_unique<LzCodec>();
  static auto check = std::make_unique<LzCodec>();
  codec->mode = 1;
  check->mode = 1;
  const int32_t n = static_cast<int32_t>(size);
  int32_t decoded = codec->Decode(data, n);
  if (decoded < 0 || (size >= 4 && static_cast<size_t>(decoded) > (size - 4) * 256)) std::abort();

  codec->Encode(data, n);
  if (check->Decode(codec->Output(), codec->OutputLength()) != n || !check->Succeeded()) std::abort();
  if (n > 0 && std::memcmp(check->Output(), data, size) != 0) std::abort();
  return 0;
}

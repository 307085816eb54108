// The engine's own LZ format: decoding any bytes stays inside the input and
// ends; encoding any bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lz_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static auto codec = std::make_unique<LzCodec>();
  static auto check = std::make_unique<LzCodec>();
  codec->mode = 0;
  check->mode = 0;
  const int32_t n = static_cast<int32_t>(size);
  codec->Decode(data, n);

  codec->Encode(data, n);
  check->Decode(codec->Output(), codec->OutputLength());
  if (check->OutputLength() != n || (n > 0 && std::memcmp(check->Output(), data, size) != 0)) std::abort();
  return 0;
}

// A received packet read as a network message: the reader never reads or
// writes outside its record, accepts only lengths within what arrived, always
// terminates the payload, and what it accepts writes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetMessage m;
  if (!DecodeNetMessage(data, size, m)) return 0;
  if (m.length < 0 || m.length > kNetMaxPayload) std::abort();
  if (static_cast<size_t>(kNetHeaderSize + m.length) > size) std::abort();
  if (m.payload[m.length] != '\0') std::abort();
  if (std::strlen(m.payload) > static_cast<size_t>(m.length)) std::abort();

  uint8_t wire[kNetMaxMessage];
  int n = EncodeNetMessage(m, wire);
  if (n != kNetHeaderSize + m.length || std::memcmp(wire, data, static_cast<size_t>(n)) != 0) std::abort();

  uint8_t internal = 2;
  char name[kNetNameSize];
  if (ReadRegisterPayload(m, internal, name)) {
    if (internal > 1 || std::strlen(name) >= kNetNameSize) std::abort();
    NetPlayer p;
    p.SetName(name);
  }
  (void)ReadPayloadInt(m);
  return 0;
}

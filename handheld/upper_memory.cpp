#include "upper_memory.h"

#include <cstdio>
#include <cstring>

#include "device/gp2x_device.h"

int32_t UpperBlockTable[kUpperBlockCount];
uint8_t* UpperMemoryBase = nullptr;

namespace {

// Runs that are never handed out: a reserved area, the two framebuffers and
// another reserved area.
struct ReservedRun {
  int32_t first, blocks;
};
constexpr ReservedRun kReservedRuns[] = {{0x4000, 512}, {0x4404, 150}, {0x4E04, 150}, {0x5800, 32}};

bool InReservedRun(int64_t block) {
  for (const ReservedRun& r : kReservedRuns)
    if (block >= r.first && block < r.first + r.blocks) return true;
  return false;
}

// The byte offset of p into upper memory, or -1 when p lies outside it (or
// upper memory is closed).
int64_t OffsetOf(const void* p) {
  if (!UpperMemoryBase || !p) return -1;
  const auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(UpperMemoryBase);
  if (at < base || at - base >= gp2x::kUpperBytes) return -1;
  return static_cast<int64_t>(at - base);
}

uint32_t PhysicalOfBlock(int64_t block) {
  return gp2x::kUpperPhysical + static_cast<uint32_t>(block) * kUpperBlockBytes;
}

// The module that lets the kernel map upper memory cached: loaded with the
// firmware's own tool on Open2X, else from the program's folder when its
// device is missing. The program goes on without it.
void PrepareMmuModule() {
  if (gp2x::ProbeDeviceFile("/etc/open2x", false)) {
    std::puts("On Open2X modprobing mmuhack.o");
    const char* const modprobe[] = {"/sbin/modprobe", "mmuhack", nullptr};
    gp2x::RunTool(modprobe);
    return;
  }
  if (gp2x::ProbeDeviceFile("/dev/mmuhack", true)) return;
  const char* const insmod[] = {"/sbin/insmod", "mmuhack.o", nullptr};
  gp2x::RunTool(insmod);
  if (!gp2x::ProbeDeviceFile("/dev/mmuhack", true)) std::puts("MMU hack failed");
}

}  // namespace

bool OpenUpperMemory() {
  if (UpperMemoryBase) return true;
  PrepareMmuModule();
  if (!gp2x::OpenMemoryDevice()) {
    std::puts("cannot open /dev/mem");
    return false;
  }
  void* mapping = gp2x::MapPhysical(gp2x::kUpperPhysical, gp2x::kUpperBytes);
  if (!mapping) {
    std::puts("cannot map upper memory");
    gp2x::CloseMemoryDevice();
    return false;
  }
  UpperMemoryBase = static_cast<uint8_t*>(mapping);
  std::printf("Got /dev/mem at %p\n", static_cast<void*>(UpperMemoryBase));
  std::memset(UpperBlockTable, 0, sizeof UpperBlockTable);
  for (const ReservedRun& r : kReservedRuns) UpperBlockTable[r.first] = r.blocks;
  gp2x::ForgetMemoryRuns();
  return true;
}

void CloseUpperMemory() {
  if (!UpperMemoryBase) return;
  gp2x::CloseMemoryDevice();
  UpperMemoryBase = nullptr;
}

void* UpperMalloc(int64_t bytes) {
  if (!UpperMemoryBase) return nullptr;
  if (bytes <= 0 || bytes > int64_t{gp2x::kUpperBytes}) {
    std::printf("UpperMalloc out of mem!");
    return nullptr;
  }
  const int64_t blocks = (bytes - 1) / kUpperBlockBytes + 1;
  int64_t d = 0;
  for (;;) {
    // Skip the runs that start here; every entry read is inside the table.
    while (d < kUpperBlockCount && UpperBlockTable[d] != 0) d += UpperBlockTable[d] > 0 ? UpperBlockTable[d] : 1;
    if (d >= kUpperBlockCount || d + blocks > kUpperBlockCount) {
      std::printf("UpperMalloc out of mem!");
      return nullptr;
    }
    int64_t used = -1;
    for (int64_t b = d + 1; b < d + blocks; b++)
      if (UpperBlockTable[b] != 0) {
        used = b;
        break;
      }
    if (used < 0) break;
    d = used;
  }
  UpperBlockTable[d] = static_cast<int32_t>(blocks);
  gp2x::NoteMemoryRun(PhysicalOfBlock(d), static_cast<uint32_t>(blocks * kUpperBlockBytes));
  return UpperMemoryBase + d * kUpperBlockBytes;
}

void* UpperCalloc(int64_t bytes) {
  void* p = UpperMalloc(bytes);
  if (p) std::memset(p, 0, static_cast<size_t>(bytes));
  return p;
}

void UpperFree(const void* p) {
  const int64_t off = OffsetOf(p);
  if (off < 0 || InReservedRun(off / kUpperBlockBytes)) {
    std::fprintf(stderr, "UpperFree of not UpperMalloced mem: %p\n", p);
    return;
  }
  if (off % kUpperBlockBytes != 0) std::fprintf(stderr, "delete error: %p\n", p);
  const int64_t block = off / kUpperBlockBytes;
  if (UpperBlockTable[block] == 0) return;
  UpperBlockTable[block] = 0;
  gp2x::NoteMemoryRun(PhysicalOfBlock(block), 0);
}

int32_t GetUpperSize(const void* p) {
  const int64_t off = OffsetOf(p);
  if (off < 0) {
    std::fprintf(stderr, "GetUpperSize of not UpperMalloced mem: %p\n", p);
    return -1;
  }
  return UpperBlockTable[off / kUpperBlockBytes] * kUpperBlockBytes;
}

uint32_t UpperToPhysical(const void* p) {
  const int64_t off = OffsetOf(p);
  return off < 0 ? 0 : gp2x::kUpperPhysical + static_cast<uint32_t>(off);
}

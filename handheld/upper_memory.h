// Upper memory: the handheld's allocator over the upper 32 MB of physical
// memory, which the kernel leaves alone and the blitter reads by physical
// address. Every image the handheld draws and the software renderer's depth
// buffer live there.
//
// Opening loads the MMU kernel module when it is missing, maps the range
// through the memory device and reserves the runs that hold the two
// framebuffers and two reserved areas. Memory is handed out in runs of whole
// 1 KB blocks, first fit, not cleared. Relies on the device layer
// (device/gp2x_device.h). Main thread only.
#pragma once

#include <cstdint>

// One entry per 1 KB block: the length in blocks of the run that starts
// there, 0 for a block that starts no run.
constexpr int32_t kUpperBlockCount = 32768;
constexpr int32_t kUpperBlockBytes = 1024;
extern int32_t UpperBlockTable[kUpperBlockCount];
// The mapping of the whole range; null while upper memory is closed.
extern uint8_t* UpperMemoryBase;

// Prepares the MMU module and maps the range; does nothing when open
// already. True when upper memory is open afterwards.
bool OpenUpperMemory();
// Closes the memory device; the mapping and the table stay as they are.
void CloseUpperMemory();

// A run of whole blocks covering bytes, or null: when upper memory is not
// open, when bytes is 0 or negative, or when no free gap is large enough
// ("UpperMalloc out of mem!" on standard output).
void* UpperMalloc(int64_t bytes);
// As UpperMalloc, with the first bytes set to 0.
void* UpperCalloc(int64_t bytes);
// Gives back the run that starts in p's block. A pointer outside upper
// memory, or one inside a reserved run, changes nothing.
void UpperFree(const void* p);
// The length in bytes of the run that starts in p's block (0 when the block
// starts none), or -1 for a pointer outside upper memory.
int32_t GetUpperSize(const void* p);
// The physical address of a pointer into upper memory, as the blitter
// needs it.
uint32_t UpperToPhysical(const void* p);

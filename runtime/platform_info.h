// Platform information: QueryPlatformInfo answers "" (the platform word),
// "GLEXT:<entry point>", "ID", "DEVICE", "TIME" and "BATTERY" about the
// machine the program runs on; any other key answers "NO_DATA".
//
// The platform word, the device, the identifier, the battery and the OpenGL
// entry points are the binding's answers (binding.h); the helpers below give
// the desktop's from this Linux machine (/etc/machine-id,
// /sys/class/power_supply). Relies on EngineString.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "engine_string.h"

// Upper-cases the letters a-z of the caller's key in place, then answers it.
EngineString QueryPlatformInfo(EngineString& key);

namespace platform_info_detail {
// The serial before the build's constant is mixed in: a hash of the machine
// identifier file's first line, or 0xFA17ED when it cannot be read.
uint32_t MachineSerial(const char* machineIdPath);
// The serial after the mix, as 8 upper-case hexadecimal digits, least
// significant byte first.
std::string IdentifierText(uint32_t serial);
// The charge in percent (0-100) of the first battery under the folder, or 255
// when there is none.
int BatteryPercent(const char* powerSupplyFolder);
// "year-month-day hh:mm:ss", each time field right-aligned in two places.
std::string DateTimeText(const std::tm& local);
}  // namespace platform_info_detail

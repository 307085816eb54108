// The handheld's files and device readers: the lookup that finds a file
// whatever the case of its last path component (the console's file system
// is case-sensitive, the programs are written as if it were not), the SD
// card folder that extracted archive members go to, and the readers of the
// battery level and the hardware identifier behind the platform queries.
//
// Messages go to standard output, as every message of the handheld does.
// Relies on the device layer (device/gp2x_device.h) for device files and the
// register block.
#pragma once

#include <string>

// Longest name the lookup accepts (the "./" form must fit 1024 bytes).
constexpr size_t kMaxLookupName = 1021;

// 1 with the path to open in out when a readable file is found: the name
// itself, else the entry of its folder whose name equals the last component
// without regard to case (folders must match exactly). 0 otherwise (out
// unchanged); names longer than kMaxLookupName are refused.
int GetNoCaseName4Input(const char* name, std::string& out);

// The folder standing for the SD card, ending in '/': "/mnt/sd/" as the
// device layer reaches it; the temporary folder when that folder is not
// there (a PC without a folder standing for the card).
std::string SdCardFolder();

// The battery level 0..100 from "/dev/batt" (raw 678..745), else from the
// charge state of "/dev/mmsp2adc"; 0 when neither can be read.
int ReadBatteryLevel();

// Reads the 24 identifier bytes over the register block's I2C controller
// into buffer (at least 25 bytes, always ended by a zero). 1 when all 24
// were read, else 0 with the bytes read so far.
int ReadHardwareId(char* buffer);
// Polls the I2C control register until its done bit (0x10) is set, up to
// 10,000,000 polls: 1 when it came up, else 0.
int WaitRegisterBit();
// The identifier as the platform query answers it: the bytes read, only the
// printable ones kept; when that leaves nothing, the serial number of the
// disk "/dev/hda" kept the same way; "FA17ED" when neither gives a text.
std::string HardwareIdText();

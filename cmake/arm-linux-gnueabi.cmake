# Cross-build for the handheld's processor: 32-bit little-endian ARM (ARMv5TE,
# soft float, unsigned char, 32-bit long and pointers) with Debian's
# arm-linux-gnueabi compiler. The libraries come from the private sysroot that
# scripts/arm-sysroot.sh unpacks (MORVANE_ARM_SYSROOT); tests run under
# user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

if(NOT MORVANE_ARM_SYSROOT)
  set(MORVANE_ARM_SYSROOT "$ENV{MORVANE_ARM_SYSROOT}")
endif()
if(NOT MORVANE_ARM_SYSROOT)
  message(FATAL_ERROR "Set MORVANE_ARM_SYSROOT to the folder made by scripts/arm-sysroot.sh")
endif()
# Passed on to the compiler checks that try_compile runs in their own projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVANE_ARM_SYSROOT)

set(arch_libs "${MORVANE_ARM_SYSROOT}/lib/arm-linux-gnueabi;${MORVANE_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi;${MORVANE_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pulseaudio")
# Large files (off_t is 32 bits here); GoogleTest's notes on the ABI change of
# GCC 7 are about mixing objects of old compilers, which this build never does.
set(CMAKE_C_FLAGS_INIT "-march=armv5te -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -D_FILE_OFFSET_BITS=64 -Wno-psabi")
string(REPLACE ";" ":" rpath_link "${arch_libs}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${rpath_link}")

set(CMAKE_FIND_ROOT_PATH "${MORVANE_ARM_SYSROOT}" /usr/arm-linux-gnueabi)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} "${MORVANE_ARM_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${MORVANE_ARM_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${MORVANE_ARM_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

# The emulator of the oldest processor it models that runs Debian's armel
# libraries; the loader and the libraries are looked up in the sysroot (the
# loader's own multiarch folders there, and the libraries' run paths).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm926 -L "${MORVANE_ARM_SYSROOT}")

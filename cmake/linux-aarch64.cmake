# Cross build for 64-bit ARM Linux (AArch64) with Debian's cross compilers.
# Every program is linked statically, so it runs on any AArch64 Linux
# (Raspberry Pi OS, an ARM server, Android) without the build's libraries,
# and here under qemu's user-mode emulator, which the build uses where it runs
# what it built (test discovery, the tests themselves).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLON_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILLON_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLON_CROSS_PREFIX}-g++)
set(CMAKE_ASM_COMPILER ${QUILLON_CROSS_PREFIX}-gcc)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLON_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator's processor model comes with the instruction-set choice
# (QUILLON_EMULATED_CPU, set in CMakeLists.txt), so a build for a processor
# without an extension is tested on one that lacks it.
find_program(QUILLON_QEMU NAMES qemu-aarch64 qemu-aarch64-static)

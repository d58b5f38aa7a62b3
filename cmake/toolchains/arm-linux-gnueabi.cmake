# 32-bit ARM Linux (armel: ARMv5TE, soft float, no NEON), with Debian's
# g++-arm-linux-gnueabi (and libc6-dev-armel-cross); the programs run here
# under qemu-user. The build holds no vector form, so the word form runs.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(DORVANEL_CROSS_TRIPLET arm-linux-gnueabi)
set(DORVANEL_CROSS_QEMU qemu-arm)
# The emulator's default processor runs every ARM instruction, NEON too; an
# ARMv5TE one (no VFP, no NEON) stops the tests with SIGILL on anything the
# oldest armel processor lacks.
set(DORVANEL_CROSS_QEMU_CPU arm926)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 32-bit ARM Linux (hard float), with Debian's g++-arm-linux-gnueabihf (and
# libc6-dev-armhf-cross); the programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DORVANEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(DORVANEL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

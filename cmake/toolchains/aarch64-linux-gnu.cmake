# 64-bit ARM Linux, with Debian's g++-aarch64-linux-gnu (and
# libc6-dev-arm64-cross); the programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DORVANEL_CROSS_TRIPLET aarch64-linux-gnu)
set(DORVANEL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 64-bit little-endian POWER Linux (ppc64el), with Debian's
# g++-powerpc64le-linux-gnu (and libc6-dev-ppc64el-cross); the programs run
# here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(DORVANEL_CROSS_TRIPLET powerpc64le-linux-gnu)
set(DORVANEL_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# 64-bit little-endian MIPS Linux (mips64el, n64), with Debian's
# g++-mips64el-linux-gnuabi64 (and libc6-dev-mips64el-cross); the programs
# run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(DORVANEL_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(DORVANEL_CROSS_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

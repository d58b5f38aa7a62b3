# 64-bit RISC-V Linux, with Debian's g++-riscv64-linux-gnu (and
# libc6-dev-riscv64-cross); the programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(DORVANEL_CROSS_TRIPLET riscv64-linux-gnu)
set(DORVANEL_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

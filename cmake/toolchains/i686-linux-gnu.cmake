# 32-bit x86 Linux, with Debian's g++-i686-linux-gnu (and
# libc6-dev-i386-cross). The programs run natively on an x86-64 machine:
# they find the 32-bit loader and C library of Debian's libc6-i386, and the
# tests' C++ runtime in lib32stdc++6. (No emulator: qemu-i386 with -L hangs
# a forked child.)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DORVANEL_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

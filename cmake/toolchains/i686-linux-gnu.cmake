# Building for 32-bit x86 Linux with Debian's g++-i686-linux-gnu (and
# libc6-dev-i386-cross). The programs run natively on an x86-64 machine:
# they find the 32-bit loader and C library of Debian's libc6-i386, and the
# tests' C++ runtime in lib32stdc++6. (No emulator: qemu-i386 with -L hangs
# a forked child.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What every Linux cross build here shares, included by the per-target
# toolchain files once they have set DORVANEL_CROSS_TRIPLET (Debian's
# g++-<triplet> and libc6-dev-<arch>-cross, sysroot /usr/<triplet>) and,
# for a target this machine cannot run, DORVANEL_CROSS_QEMU (the qemu-user
# program that runs it, finding the target's loader in the sysroot) and,
# where the emulator's default processor does more than the target's
# oldest, DORVANEL_CROSS_QEMU_CPU (the processor it emulates instead).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DORVANEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DORVANEL_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DORVANEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs, tests included, run through the user-mode emulator.
if(DORVANEL_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DORVANEL_CROSS_QEMU} -L /usr/${DORVANEL_CROSS_TRIPLET})
  if(DORVANEL_CROSS_QEMU_CPU)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${DORVANEL_CROSS_QEMU_CPU})
  endif()
endif()

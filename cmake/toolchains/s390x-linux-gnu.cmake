# IBM Z Linux (s390x, big-endian), with Debian's g++-s390x-linux-gnu (and
# libc6-dev-s390x-cross); the programs run here under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(DORVANEL_CROSS_TRIPLET s390x-linux-gnu)
set(DORVANEL_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

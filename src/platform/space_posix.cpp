// Where no room can be reserved without changing a file's size.
#include "platform/space_posix.h"

Reservation reserve_space(int, off_t) { return Reservation::NOT_HERE; }

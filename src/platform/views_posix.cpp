// Views and loop devices where the system cannot tell them: every other
// device may be a view, and no device is known to be a loop device.
#include "platform/views_posix.h"

bool is_seen_through_view(int) { return true; }

bool is_named_through_view(const char*) { return true; }

SeenThrough file_system_seen_through(int) { return SeenThrough{}; }

bool path_of_open_file(int, std::string&) { return false; }

bool loop_backing_file(dev_t, struct stat&) { return false; }

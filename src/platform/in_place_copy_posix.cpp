// The final copy of an output written in place. The output is never
// emptied first: the room is reserved, the conversion written over the old
// bytes, and the output cut to the conversion's size at the end.
#include "platform/in_place_copy_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "platform/space_posix.h"

namespace {

// Writes the conversion's bytes from `from` to `to` into the output, with
// positioned calls that leave both offsets where they stand.
bool copy_range(int conversion, int output, off_t from, off_t to) {
  unsigned char block[1 << 16];
  while (from < to) {
    off_t wanted = to - from < static_cast<off_t>(sizeof block) ? to - from : static_cast<off_t>(sizeof block);
    ssize_t got = pread(conversion, block, static_cast<size_t>(wanted), from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = pwrite(output, block + done, static_cast<size_t>(got - done), from + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    from += got;
  }
  return true;
}

// Makes sure the output has room for `size` bytes before any of its bytes
// changes: reserved beyond its end without changing its size where the
// file system can; elsewhere the part beyond the old size is written
// first, and taken back when it does not fit.
bool make_room(int conversion, int output, off_t old_size, off_t size) {
  if (size == 0) return true;
  Reservation reserved = reserve_space(output, size);
  if (reserved != Reservation::NOT_HERE) return reserved == Reservation::RESERVED;
  if (size <= old_size) return true;
  if (copy_range(conversion, output, old_size, size)) return true;
  int error = errno;
  static_cast<void>(ftruncate(output, old_size));
  errno = error;
  return false;
}

}  // namespace

bool copy_conversion_in_place(int conversion, int output) {
  struct stat conversion_status, output_status;
  // Every step that can fail without writing comes first.
  if (lseek(conversion, 0, SEEK_SET) != 0 || lseek(output, 0, SEEK_SET) != 0 ||
      fstat(conversion, &conversion_status) != 0 || fstat(output, &output_status) != 0) {
    return false;
  }
  const off_t size = conversion_status.st_size;
  return make_room(conversion, output, output_status.st_size, size) &&
         copy_rest_of_file(conversion, output) && ftruncate(output, size) == 0;
}

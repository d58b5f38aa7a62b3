// The operating system's files, behind the few calls the streams need.
// An output is opened, finished and discarded through platform/output_file.h.
#ifndef DORVANEL_PLATFORM_FILE_SYSTEM_H_
#define DORVANEL_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

// An open file of the operating system, or NO_FILE.
using FileHandle = std::intptr_t;
constexpr FileHandle NO_FILE = -1;

// How many characters `name` holds as the system counts them for its
// limits on names: bytes on POSIX, UTF-16 units on Windows.
[[nodiscard]] std::size_t name_length(std::string_view name);

// Opens the existing file `name` for reading, binary, not inherited by
// child processes, refusing directories, files that another holder is
// writing and the file standard output writes to; while it stays open,
// no one may open it for writing.
// Returns NO_FILE on any failure.
[[nodiscard]] FileHandle open_input_file(const char* name);

// Reads up to `size` bytes in one request. Returns the number read, 0 at
// the end of the file, -1 on an error.
[[nodiscard]] std::ptrdiff_t read_file(FileHandle file, unsigned char* buffer, std::size_t size);

// Writes all `size` bytes. Returns false if any could not be written.
[[nodiscard]] bool write_file(FileHandle file, const unsigned char* data, std::size_t size);

// Closes a file. Returns false if the system reports a failure.
[[nodiscard]] bool close_file(FileHandle file);

// Removes the file `name`: in the open `directory` on POSIX, a whole path
// with NO_FILE on Windows. Only calls a signal handler may make (POSIX).
void remove_file_in(FileHandle directory, const char* name);

// Copies the rest of `from`, from where it stands to its end, to `to`.
// False if a read or a write fails.
[[nodiscard]] inline bool copy_rest_of_file(FileHandle from, FileHandle to) {
  unsigned char block[1 << 16];
  for (;;) {
    std::ptrdiff_t count = read_file(from, block, sizeof block);
    if (count <= 0) return count == 0;
    if (!write_file(to, block, static_cast<std::size_t>(count))) return false;
  }
}

// A file that whoever holds this must close: it closes it when it goes,
// unless the file was handed on with release().
struct OwnedFile {
  FileHandle handle = NO_FILE;

  OwnedFile() = default;
  explicit OwnedFile(FileHandle file) : handle(file) {}
  OwnedFile(OwnedFile&& other) noexcept : handle(other.release()) {}
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
      close();
      handle = other.release();
    }
    return *this;
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { close(); }

  [[nodiscard]] bool is_open() const { return handle != NO_FILE; }
  [[nodiscard]] FileHandle release() {
    FileHandle file = handle;
    handle = NO_FILE;
    return file;
  }
  // Closes the file now; false if the system reports a failure.
  bool close() { return handle == NO_FILE || close_file(release()); }
};

#endif  // DORVANEL_PLATFORM_FILE_SYSTEM_H_

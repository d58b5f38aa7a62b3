// Files beyond the reach of 32-bit file offsets: an input over 4 GiB and an
// output that crosses 2 GiB convert with exact counts and exact bytes, on
// 32-bit builds as on 64-bit ones. The inputs are sparse (zeros, with LF
// runs written at the places that matter); the outputs are written whole, so
// the scratch directory is made in the build directory, which must have the
// room, and only the bytes at those places are read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "tool_runner.h"

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// Bytes at one offset of a file.
struct Piece {
  std::uint64_t offset;
  std::string bytes;
};

class PosixLargeFiles : public ::testing::Test {
 protected:
  // Bytes free for this user on the build directory's file system.
  static std::uint64_t free_space() {
    struct statvfs status {};
    if (statvfs(DORVANEL_BUILD_DIRECTORY, &status) != 0) return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
  }

  // A file of `size` bytes, zeros but for `pieces`, holes where the file system allows.
  static void write_sparse(const std::string& path, std::uint64_t size,
                           const std::vector<Piece>& pieces) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    for (const Piece& piece : pieces) {
      const off_t offset = static_cast<off_t>(piece.offset);
      ASSERT_EQ(pwrite(fd, piece.bytes.data(), piece.bytes.size(), offset),
                static_cast<ssize_t>(piece.bytes.size()));
    }
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(close(fd), 0);
  }

  // `length` bytes of the file at `path` from `offset` (fewer at its end).
  static std::string read_at(const std::string& path, std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "cannot open " + path;
    ssize_t count = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    close(fd);
    bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return bytes;
  }

  static std::uint64_t size_of(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  }

  // Converts in.bin (of `input_size` bytes) to out.bin, which must hold
  // `output_size` bytes, checking the report (fatal failures when it is not so).
  void convert(std::uint64_t input_size, std::uint64_t output_size) {
    ToolResult result = run_tool(dir.path(), {"in.bin", "out.bin"});
    EXPECT_EQ(result.errors, "");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              banner("\n") + report("in.bin", input_size, "out.bin", output_size, "\n"));
    ASSERT_EQ(size_of(dir / "out.bin"), output_size);
  }

  // Skips the test unless the output and some room besides fit.
  void require_room_for(std::uint64_t output_size) {
    const std::uint64_t needed = output_size + 256 * MiB;
    const std::uint64_t available = free_space();
    if (available < needed) {
      GTEST_SKIP() << "needs " << needed / MiB << " MiB free in " << DORVANEL_BUILD_DIRECTORY
                   << ", has " << available / MiB << " MiB";
    }
  }

  ScratchDirectory dir{DORVANEL_BUILD_DIRECTORY};
};

TEST_F(PosixLargeFiles, InputOver4GiBConvertsWithExactCounts) {
  const std::uint64_t size = 4500 * MiB;
  // LF runs at the start, across 2 GiB, across 4 GiB and at the end; the
  // zeros between them are bytes like any other.
  const std::vector<Piece> input = {
      {0, "\n\nA"},
      {2 * GiB - 2, "B\n\nC"},
      {4 * GiB - 2, "D\n\n\nE"},
      {size - 3, "F\n\n"},
  };
  // Each run has its CR; every run before a place moves it one byte on.
  const std::vector<Piece> output = {
      {0, "\r\n\nA"},
      {2 * GiB - 2 + 1, "B\r\n\nC"},
      {4 * GiB - 2 + 2, "D\r\n\n\nE"},
      {size - 3 + 3, "F\r\n\n"},
  };
  require_room_for(size + 4);
  if (IsSkipped()) return;
  write_sparse(dir / "in.bin", size, input);

  convert(size, size + 4);
  if (HasFatalFailure()) return;
  const std::string zeros(4, '\0');
  for (const Piece& piece : output) {
    SCOPED_TRACE(piece.offset);
    // The piece with the zeros on either side, where there are any.
    const std::string before = piece.offset > 0 ? zeros : "";
    const std::string after = piece.offset + piece.bytes.size() < size + 4 ? zeros : "";
    const std::string expected = before + piece.bytes + after;
    EXPECT_EQ(read_at(dir / "out.bin", piece.offset - before.size(), expected.size()),
              expected);
  }
}

TEST_F(PosixLargeFiles, OutputCrosses2GiB) {
  // An input below 2 GiB whose last MiB is "x\n" pairs: their CRs take the
  // output past 2 GiB, so the writes go beyond what the reads reached.
  const std::uint64_t size = 2 * GiB - 64 * 1024;
  const std::uint64_t dense_start = size - MiB;
  const std::uint64_t output_size = size + MiB / 2;
  std::string pairs;
  for (std::uint64_t i = 0; i < MiB / 2; ++i) pairs += "x\n";
  require_room_for(output_size);
  if (IsSkipped()) return;
  write_sparse(dir / "in.bin", size, {{dense_start, pairs}});

  convert(size, output_size);
  if (HasFatalFailure()) return;
  // Zeros up to the pairs, then "x\r\n" for each pair.
  auto expected_at = [&](std::uint64_t offset) {
    if (offset < dense_start) return '\0';
    return "x\r\n"[(offset - dense_start) % 3];
  };
  for (std::uint64_t place : {dense_start, 2 * GiB, output_size - 8}) {
    SCOPED_TRACE(place);
    const std::uint64_t from = place - 8;
    std::string expected;
    for (std::uint64_t offset = from; offset < place + 8 && offset < output_size; ++offset) {
      expected += expected_at(offset);
    }
    EXPECT_EQ(read_at(dir / "out.bin", from, 16), expected);
  }
}

}  // namespace

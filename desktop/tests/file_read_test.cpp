/*
 * Checks read_regular_file's size cap on files in a scratch folder under the working directory.
 * Files at the cap are read, and larger ones are refused with a fixed message. A missing file
 * gives a prefixed error.
 */
#include "file_read.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

TEST(ReadRegularFile, CountsTheBytesItReadsAgainstTheCap) {
  const auto folder = std::filesystem::current_path() / "file_read";
  std::filesystem::create_directories(folder);
  const auto ten = (folder / "ten.bin").string();
  { std::ofstream(ten, std::ios::binary) << "0123456789"; }
  const auto whole = read_regular_file(ten, 10);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(whole.value().size(), 10u);
  EXPECT_EQ(whole.value().front(), '0');
  EXPECT_EQ(read_regular_file(ten, 9).error().message, "the file " + ten + " is too big");
  // The system reports 0 bytes for this file, but reading it gives more than the cap.
  ASSERT_EQ(std::filesystem::file_size("/proc/self/status"), 0u);
  // The cap applies to the bytes actually read, not to the size the system reports, which is 0 for
  // this Linux proc file.
  EXPECT_EQ(read_regular_file("/proc/self/status", 16).error().message, "the file /proc/self/status is too big");
  const auto empty = (folder / "empty.bin").string();
  { std::ofstream(empty, std::ios::binary); }
  // A cap equal to the file's length is allowed, so an empty file passes even with a cap of 0.
  EXPECT_TRUE(read_regular_file(empty, 0)) << "an empty file is read, and is empty";
  EXPECT_TRUE(read_regular_file((folder / "missing").string(), 10)
                  .error()
                  .message.starts_with("the file " + (folder / "missing").string() + " cannot be read: "));
}

}  // namespace
}  // namespace qv

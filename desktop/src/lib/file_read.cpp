/*
 * Reads a whole file through one descriptor: it opens without blocking, uses fstat to check the
 * file is regular, then reads 64 KiB chunks until end of file or until the cap is passed, retrying
 * when a read is interrupted.
 */
#include "file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qv {
namespace {

// Closes its descriptor on scope exit, so each early return of the reader closes the file; copying
// is deleted so the close happens once.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<std::vector<std::uint8_t>> read_regular_file(std::string_view path, std::size_t max_bytes) {
  const std::string name(path);
  const std::string cannot = "the file " + name + " cannot be read: ";
  // Non-blocking, so opening a pipe with no writer cannot hang the window before the type check refuses it.
  const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return Error{cannot + std::strerror(errno)};
  struct stat info {};
  // Uses the open descriptor rather than the path, so the type checked is that of the file
  // actually read.
  if (::fstat(file.get(), &info) != 0) return Error{cannot + std::strerror(errno)};
  if (!S_ISREG(info.st_mode)) return Error{"the file " + name + " is not a regular file"};
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  while (true) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{cannot + std::strerror(errno)};
    }
    if (got == 0) return bytes;
    // Checked before appending: with a cap of 100 and 90 bytes held, a 20-byte chunk is refused.
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) return Error{"the file " + name + " is too big"};
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

}  // namespace qv

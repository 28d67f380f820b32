#pragma once
// Reading a whole file the page names, without trusting what the file system reports about it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace qv {

// The bytes of a regular file of at most `max_bytes`. Devices, pipes, folders and sockets are refused without
// being read; the cap counts the bytes actually read, since files such as those under /proc report a size of 0.
// Read errors (an unreadable /proc/self/mem) come back as errors, never as exceptions.
Result<std::vector<std::uint8_t>> read_regular_file(std::string_view path, std::size_t max_bytes);

}  // namespace qv

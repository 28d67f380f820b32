#pragma once
// Readable names for table cases: GoogleTest accepts only letters, digits and "_", and prints a case's raw
// bytes otherwise. The case's position keeps names unique where two texts differ only in punctuation.
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::testing {

inline std::string case_name(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index);
  bool gap = true;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap) name.push_back('_');
      name.push_back(c);
      gap = false;
    } else {
      gap = true;
    }
    if (name.size() >= 64) break;
  }
  if (name.find('_') == std::string::npos) name += text.empty() ? "_empty" : text == "/" ? "_slash" : "_symbols";
  return name;
}

}  // namespace qv::testing

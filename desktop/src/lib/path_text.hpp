#pragma once
// Path texts with "/" as separator, as the path module answers the page: text only, no file is touched.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

bool is_absolute_path(std::string_view path);
// "." and empty components drop out, ".." takes the one before it (never past the root); a trailing "/"
// stays; nothing left is ".".
std::string normalize_path(std::string_view path);
// The non-empty parts joined with "/" and normalised; no parts is ".".
std::string join_paths(const std::vector<std::string>& parts);
// From the right, parts are prepended until the path is absolute, then `base` (an absolute folder) is; the
// result is normalised without a trailing "/".
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base);
std::string path_dirname(std::string_view path);
// The last component; `suffix` is cut off when the name ends with it and is more than it.
std::string path_basename(std::string_view path, std::optional<std::string_view> suffix = std::nullopt);
// From the last "." of the last component; none for a name that starts with its only "." or has none.
std::string path_extname(std::string_view path);

}  // namespace qv

/*
 * Pure string operations on slash-separated paths. normalize_path does the real work: join_paths
 * and resolve_paths assemble a text and pass it through it. dirname, basename and extname only cut
 * at the last separator or dot.
 */
#include "path_text.hpp"

namespace qv {
namespace {

// A lone "/" is kept, so the root never becomes empty.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute_path(std::string_view path) { return path.starts_with('/'); }

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute_path(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The <= makes the text after the last slash count as a component, even when it is empty.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // "a/./b/../../.." keeps a and b, drops both, then keeps ".." because nothing is left, giving
    // "..". In an absolute path the extra ".." is dropped, so "/../x" gives "/x".
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  if (out.empty()) out = ".";
  // An empty result with a trailing slash gives "./", for example for "./".
  if (trailing && out != "/") out.push_back('/');
  return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  }
  return normalize_path(joined);
}

std::string resolve_paths(const std::vector<std::string>& parts, std::string_view base) {
  std::string path;
  // Stops once the path is absolute: ["/x", "y", "/z", "w"] gives "/z/w", and base is not used.
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute_path(path); ++part) {
    if (part->empty()) continue;
    path = path.empty() ? *part : *part + "/" + path;
  }
  if (!is_absolute_path(path)) path = path.empty() ? std::string(base) : std::string(base) + "/" + path;
  return std::string(without_trailing_slashes(normalize_path(path)));
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  // "a//b" gives "a": every slash before the last component is removed.
  return std::string(without_trailing_slashes(path.substr(0, slash)));
}

std::string path_basename(std::string_view path, std::optional<std::string_view> suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // ("a.txt", ".txt") gives "a", but (".txt", ".txt") stays ".txt".
  if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix)) {
    name.remove_suffix(suffix->size());
  }
  return std::string(name);
}

std::string path_extname(std::string_view path) {
  const std::string name = path_basename(path);
  const auto dot = name.rfind('.');
  // The last dot of ".." is at 1, so it needs its own test. "a.tar.gz" gives ".gz" and "a." gives
  // ".".
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot);
}

}  // namespace qv

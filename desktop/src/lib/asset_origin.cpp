/*
 * Answers a raw request path from the provider's table. serve_asset normalises the path with
 * request_path (percent-decoding, then lossy UTF-8), builds candidate keys with asset_key and
 * returns the first one the provider has. If no candidate is found, it sends a 500 plain-text
 * reply that names the path.
 */
#include "asset_origin.hpp"

#include <array>

#include "content_type.hpp"

namespace qv {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' is decoded only when two hex digits follow it; otherwise it is kept as it stands, so "%zz"
// and a trailing "%4" pass through unchanged. "a%2Fb" becomes "a/b", which asset_key later splits
// into two components.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Lossy UTF-8 reading: each invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      min = 0x10000;
    }
    std::size_t valid = 0;
    if (length > 0 && i + length <= bytes.size()) {
      // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and
      // 0x07 for four.
      std::uint32_t code = lead & (0xFF >> (length + 1));
      valid = 1;
      for (std::size_t j = 1; j < length; ++j) {
        const auto next = static_cast<unsigned char>(bytes[i + j]);
        if ((next & 0xC0) != 0x80) break;
        code = (code << 6) | (next & 0x3F);
        ++valid;
      }
      // Overlong forms, values above U+10FFFF and surrogates are refused; for example, E0 80 80
      // decodes to 0, which is below 0x800.
      if (valid == length && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = 0;
    }
    if (length > 0 && valid == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      // Skipping the bytes already read yields one U+FFFD for each broken sequence, not one for
      // each byte.
      i += valid > 0 ? valid : 1;
    }
  }
  return out;
}

}  // namespace

std::string request_path(std::string_view raw_path) {
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(raw_path));
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Using `<=` processes the last component as well; "a//./b\c" becomes "/a/b/c".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key.push_back('/');
      key.append(component);
    }
    start = end + 1;
  }
  if (key.empty()) key = "/";
  return key;
}

AssetResponse serve_asset(const AssetProvider& provider, std::string_view raw_path) {
  const std::string path = request_path(raw_path);
  // Tried in order: for "docs", these are "/docs", "/docs.html", "/docs/index.html", then
  // "/index.html".
  const std::array<std::string, 4> candidates{asset_key(path), asset_key(path + ".html"),
                                              asset_key(path + "/index.html"), asset_key("index.html")};
  for (const auto& key : candidates) {
    if (auto bytes = provider.get_asset(key)) {
      AssetResponse response;
      // The type comes from the requested path and the bytes found, not from the key that matched.
      response.content_type = std::string(content_type_for(path, *bytes));
      response.body = std::move(*bytes);
      return response;
    }
  }
  AssetResponse failure;
  failure.status = 500;
  failure.content_type = "text/plain";
  const std::string text = "asset not found: " + path;
  failure.body.assign(text.begin(), text.end());
  return failure;
}

}  // namespace qv

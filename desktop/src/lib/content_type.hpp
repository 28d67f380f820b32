#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

inline constexpr std::string_view kScriptContentType = "text/javascript";  // RFC 9239

// By the text after the path's last "."; a path without "." counts as all extension.
std::string_view content_type_for_extension(std::string_view path);
// A known file signature at the start of the bytes, or an empty view.
std::string_view sniff_content_type(std::span<const std::uint8_t> bytes);
// What the asset origin sends: ".svg" by extension, else the signature unless it is missing or plain text.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace qv

/*
 * Picks the media type the asset origin sends for a file. content_type_for first tries the
 * signature table against the bytes, then a markup check of the first 512 bytes. When both come up
 * empty it falls back to a lookup by the path's extension, and paths ending in ".svg" skip
 * sniffing altogether. Both tables are constexpr arrays scanned front to back, and every result is
 * a view of a literal, so callers may keep it.
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Matched exactly and case-sensitively, so "JS" or "Html" miss and take the fallback.
constexpr std::array kExtensionTypes{
    ExtensionType{"bin", "application/octet-stream"},
    ExtensionType{"css", "text/css"},
    ExtensionType{"less", "text/css"},
    ExtensionType{"sass", "text/css"},
    ExtensionType{"styl", "text/css"},
    ExtensionType{"csv", "text/csv"},
    ExtensionType{"html", "text/html"},
    ExtensionType{"ico", "image/vnd.microsoft.icon"},
    ExtensionType{"js", kScriptContentType},
    ExtensionType{"mjs", kScriptContentType},
    ExtensionType{"json", "application/json"},
    ExtensionType{"jsonld", "application/ld+json"},
    ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"rtf", "application/rtf"},
    ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"txt", "text/plain"},
};
// Every unlisted extension gets this type: "README", which has no dot, is looked up whole and
// lands here.
constexpr std::string_view kOtherExtensionType = "text/html";

struct Signature {
  std::size_t offset;
  // Each magic is an sv literal, so its length comes from the literal with embedded zero bytes
  // included; offset is where it must start.
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Common binary and text formats; matched in order, first hit wins.
constexpr std::array kSignatures{
    Signature{0,
              "\x7f"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\0\0\1\0"sv, "image/x-icon"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{8, "WAVE"sv, "audio/x-wav"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{4, "ftypisom"sv, "video/mp4"},
    Signature{4, "ftypmp4"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff"},
    Signature{0, "\0\1\0\0\0"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "#!"sv, "text/x-shellscript"},
};

// Compares through std::tolower byte by byte. A text shorter than the prefix fails before any byte
// is read.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string_view sniff_markup(std::span<const std::uint8_t> bytes) {
  // Only the first 512 bytes are searched, so markup preceded by more whitespace than that is not
  // recognised.
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  constexpr std::array<std::string_view, 5> kHtmlStarts{"<!doctype html", "<html", "<head", "<body", "<script"};
  for (auto start : kHtmlStarts) {
    if (starts_with_ignoring_case(text, start)) return "text/html";
  }
  // Unlike the HTML starts, this test is case-sensitive. No match gives an empty view, which
  // content_type_for reads as unknown.
  if (text.starts_with("<?xml")) return "text/xml";
  return {};
}

}  // namespace

std::string_view content_type_for_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  // rfind searches the whole path, so a dot in a directory with none in the file name, as in
  // "v1.2/app", yields the extension "2/app" and the fallback type.
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const auto& row : kExtensionTypes) {
    if (row.extension == extension) return row.type;
  }
  return kOtherExtensionType;
}

std::string_view sniff_content_type(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const auto& signature : kSignatures) {
    // The size test comes first so substr never starts past the end; the offset-8 entries need at
    // least 12 bytes.
    if (text.size() >= signature.offset + signature.magic.size() &&
        text.substr(signature.offset, signature.magic.size()) == signature.magic) {
      return signature.type;
    }
  }
  return sniff_markup(bytes);
}

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  // SVG has no fixed signature and may open with "<?xml", which sniffing would report as text/xml,
  // so it goes by extension.
  if (path.ends_with(".svg")) return content_type_for_extension(path);
  const auto sniffed = sniff_content_type(bytes);
  // Only a miss falls back: "app.js" whose bytes open with "#!" is sent as text/x-shellscript, not
  // as the script type.
  if (sniffed.empty() || sniffed == "text/plain") return content_type_for_extension(path);
  return sniffed;
}

}  // namespace qv

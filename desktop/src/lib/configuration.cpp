/*
 * Turns the compiled-in host configuration into checked values: resolve_configuration runs the
 * development address through parse_url and the identity's version text through
 * parse_semantic_version, and it returns the first failure unchanged. Both parsers work on
 * string_view slices of their input. They copy only the accepted pieces into owned strings,
 * lower-casing the scheme and the host. Helpers in the anonymous namespace check dot-separated
 * identifier lists and decimal numbers without leading zeros.
 */
#include "configuration.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv {
namespace {

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones without leading zeros when strict.
bool valid_identifiers(std::string_view text, bool numeric_leading_zero_forbidden) {
  if (text.empty()) return false;
  std::size_t start = 0;
  // Walks the parts between dots. After the last part, start passes text.size() and the loop ends.
  // A trailing or doubled dot yields an empty part and fails, as the second part of "rc." does.
  // With the strict flag, "01.a" fails on the leading zero while "0.a" passes.
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    const bool numeric = std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric_leading_zero_forbidden && numeric && part.size() > 1 && part[0] == '0') return false;
    start = end + 1;
  }
  return true;
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  // Accepts "0" but refuses "007". The digit check leaves from_chars nothing but digits, so its
  // only remaining failure is a value beyond the 64-bit range.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size();
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  // Built once up front; every refusal echoes the whole input text.
  const Error failure{"invalid semantic version: " + std::string(text)};
  SemanticVersion version;
  std::string_view rest = text;
  // Build metadata is split off at the first "+" before the pre-release is looked for, so a "-"
  // inside the metadata never counts as the pre-release mark. Trace "1.2.3-rc.1+b.5": metadata
  // "b.5", then pre-release "rc.1", leaving "1.2.3".
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false)) return failure;
    rest = rest.substr(0, plus);
  }
  // The first dash splits, so "1.0.0-alpha-1" keeps "alpha-1" as its pre-release. Only all-digit
  // pre-release identifiers such as "01" are refused for a leading zero; "rc01" passes.
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) return failure;
    rest = rest.substr(0, dash);
  }
  const auto first = rest.find('.');
  const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos || rest.find('.', second + 1) != std::string_view::npos) return failure;
  if (!parse_number(rest.substr(0, first), version.major) ||
      !parse_number(rest.substr(first + 1, second - first - 1), version.minor) ||
      !parse_number(rest.substr(second + 1), version.patch)) {
    return failure;
  }
  return version;
}

Result<ParsedUrl> parse_url(std::string_view text) {
  const Error failure{"invalid URL: " + std::string(text)};
  if (text.empty()) return failure;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return failure;  // blanks and control characters never belong in an address
  }
  const auto colon = text.find(':');
  // A text with no colon, or one that starts with ":", has no scheme and fails.
  if (colon == std::string_view::npos || colon == 0) return failure;
  const std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      })) {
    return failure;
  }
  ParsedUrl url;
  url.scheme = lower(scheme);
  std::string_view rest = text.substr(colon + 1);
  // Without "//" the rest is an opaque path and no host or port is set: "mailto:a@b" gives scheme
  // "mailto" and path "a@b".
  if (!rest.starts_with("//")) {
    url.path = std::string(rest);
    return url;
  }
  url.has_authority = true;
  rest.remove_prefix(2);
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  url.path = authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
  // The authority already stops at the first "/", "?" or "#". The last "@" in it ends the user
  // part, which is dropped.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // A bracketed host keeps its brackets. Anything after "]" other than ":" followed by a port
  // fails.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return failure;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return failure;
      port = after.substr(1);
    }
  } else if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Trace "h:70000": from_chars reads 70000, which is above 65535, so the address fails.
    if (error != std::errc{} || end != port.data() + port.size() || value > 65535) return failure;
    url.port = static_cast<std::uint16_t>(value);
  }
  url.host = lower(host);
  return url;
}

Result<ResolvedConfiguration> resolve_configuration(const HostConfiguration& configuration) {
  auto development_url = parse_url(configuration.build.development_url);
  // The address is checked before the version, so only the first error reaches the caller.
  if (!development_url) return development_url.error();
  auto version = parse_semantic_version(configuration.identity.version);
  if (!version) return version.error();
  // Stores the address of the argument, not a copy, so it must outlive the result. Apart from name
  // and version, the package fields are fixed literals.
  return ResolvedConfiguration{
      .configuration = &configuration,
      .development_url = std::move(development_url).value(),
      .identity =
          PackageIdentity{
              .name = std::string(configuration.identity.product_name),
              .version = std::move(version).value(),
              .authors = "you",
              .description = "qvshell app",
              .package_name = "quorvex_desktop",
          },
  };
}

}  // namespace qv

#pragma once
// Z85 (ZeroMQ RFC 32): the text form of the per-run command key, safe inside a script literal.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Input length must be a multiple of 4; any other length gives no text.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);
// Text length must be a multiple of 5 and every character from the alphabet.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace qv

#pragma once
// SipHash-1-3 with 128-bit output: the keyed hash of the embedded asset map's perfect-hash scheme.
#include <cstdint>
#include <string_view>

namespace qv {

struct Hash128 {
  std::uint64_t low;
  std::uint64_t high;
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace qv

/*
 * Computes the 128-bit output of SipHash-1-3 over a byte string under a two-word key. State holds
 * the four 64-bit lanes. The input is fed to compress one little-endian 8-byte word at a time,
 * then a final word carrying the length. finish_half is called twice, after different constants
 * are XORed in, to give the low and high halves.
 */
#include "siphash.hpp"

#include <bit>

namespace qv {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();  // one compression round (the "1" of 1-3)
    v0 ^= m;
  }
  std::uint64_t finish_half() {
    round(); round(); round();  // three finalisation rounds
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

std::uint64_t read_le(const unsigned char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t{p[i]} << (8 * i);
  return value;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // marks the 128-bit variant
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.compress(read_le(data + i, 8));
  // The last word holds the remaining 0 to 7 bytes at its low end and the length modulo 256 in its
  // top byte. For "abc" it is 0x0300000000636261.
  const std::uint64_t last = (std::uint64_t{bytes.size() & 0xff} << 56) | read_le(data + full, bytes.size() - full);
  s.compress(last);
  s.v2 ^= 0xee;
  const std::uint64_t low = s.finish_half();
  s.v1 ^= 0xdd;
  const std::uint64_t high = s.finish_half();
  return {low, high};
}

}  // namespace qv

/*
 * Finds and unpacks entries of the build-generated asset table, and only reads it.
 * perfect_hash_slot turns a key into the one slot it could occupy. get_asset and script_hashes
 * then compare the stored key there before using the slot, and get_asset inflates the entry's
 * brotli stream through brotli_decompress into a new buffer.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "siphash.hpp"

namespace qv {

// Any key lands on some slot, kept in range by the final modulo, so callers must compare the
// stored key. The 128-bit hash gives three 32-bit parts: g picks the displacement pair, and f1 and
// f2 mix with it. With 10 entries, a mixed value of 1234 gives slot 4.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t hash_key, std::span<const Displacement> displacements,
                                             std::size_t entry_count, std::string_view key) {
  if (displacements.empty() || entry_count == 0) return std::nullopt;
  const Hash128 h = siphash13_128(0, hash_key, key);
  const auto g = static_cast<std::uint32_t>(h.low >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.low);
  const auto f2 = static_cast<std::uint32_t>(h.high);
  const Displacement& d = displacements[g % displacements.size()];
  // Unsigned 32-bit arithmetic wraps modulo 2^32, as the scheme asks.
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;
  return mixed % entry_count;
}

// Feeds the stored bytes in slices of at most 4,096, so 10,000 bytes go in as 4,096, 4,096 and
// 1,808. Each pass's output is drained through a 4,096-byte buffer. An empty span gives none.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
  constexpr std::size_t kStep = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stored.size());
  std::uint8_t chunk[kStep];
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = stored.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  for (;;) {
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (offset >= stored.size()) return std::nullopt;  // the stream ended early
      available_in = std::min(kStep, stored.size() - offset);
      next_in = stored.data() + offset;
      offset += available_in;
    }
    std::size_t available_out = kStep;
    std::uint8_t* next_out = chunk;
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Produced bytes are appended before the result is checked. When the decoder asks for more
    // output, the loop runs again on the same unread input.
    out.insert(out.end(), chunk, chunk + (kStep - available_out));
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the stream's end mean the entry is not one complete stream.
      if (available_in != 0 || offset != stored.size()) return std::nullopt;
      return out;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetProvider::get_asset(std::string_view key) const {
  const auto& map = table_->assets;
  const auto slot = perfect_hash_slot(map.hash_key, map.displacements, map.entries.size(), key);
  if (!slot) return std::nullopt;
  const AssetEntry& entry = map.entries[*slot];
  // A key absent from the table still hashes to a slot, so only this comparison tells a miss from
  // a hit.
  if (entry.key != key) return std::nullopt;
  return brotli_decompress(entry.stored);
}

std::vector<ScriptSourceHash> AssetProvider::script_hashes(std::string_view page_key) const {
  std::vector<ScriptSourceHash> hashes(table_->global_script_hashes.begin(), table_->global_script_hashes.end());
  const auto& pages = table_->page_script_hashes;
  if (const auto slot = perfect_hash_slot(pages.hash_key, pages.displacements, pages.entries.size(), page_key)) {
    const auto& entry = pages.entries[*slot];
    if (entry.key == page_key) hashes.insert(hashes.end(), entry.hashes.begin(), entry.hashes.end());
  }
  return hashes;
}

}  // namespace qv

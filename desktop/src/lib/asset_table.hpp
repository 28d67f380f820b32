#pragma once
// The embedded web build: brotli streams in a perfect-hash map (hash-and-displace over SipHash-1-3),
// generated at build time from the web project's output folder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

struct AssetEntry {
  std::string_view key;                  // path below the output folder, "/" separated, with a leading "/"
  std::span<const std::uint8_t> stored;  // one complete brotli stream
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

enum class ScriptHashKind : std::uint8_t { script = 0, style = 1 };

struct ScriptSourceHash {
  ScriptHashKind kind;
  std::string_view text;  // 'sha256-<base64>' with the quotes, 53 characters
};

template <class Value>
struct PerfectHashMap {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements{};
  std::span<const Value> entries{};
};

struct PageScriptHashes {
  std::string_view key;
  std::span<const ScriptSourceHash> hashes;
};

struct AssetTable {
  PerfectHashMap<AssetEntry> assets{};
  std::span<const ScriptSourceHash> global_script_hashes{};
  PerfectHashMap<PageScriptHashes> page_script_hashes{};
  // True when the build found no web build and embedded its own placeholder page instead.
  bool placeholder_page = false;
};

// The slot a key hashes to, or none for a map without displacement pairs or entries.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t hash_key, std::span<const Displacement> displacements,
                                             std::size_t entry_count, std::string_view key);

// Decompresses a whole brotli stream in 4,096-byte steps; a corrupt or truncated stream gives none.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored);

class AssetProvider {
 public:
  explicit AssetProvider(const AssetTable& table) : table_(&table) {}

  // A fresh buffer on every call: nothing is cached, so memory holds only what is being served.
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const;
  std::vector<ScriptSourceHash> script_hashes(std::string_view page_key) const;
  std::span<const AssetEntry> entries() const { return table_->assets.entries; }
  bool placeholder_page() const { return table_->placeholder_page; }

 private:
  const AssetTable* table_;
};

// The table the build generated from the web project's output folder.
const AssetTable& embedded_assets();

}  // namespace qv

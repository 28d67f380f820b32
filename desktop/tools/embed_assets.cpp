// Build step: compresses the web build into the host's asset table (brotli, 22-bit window), finds a
// hash-and-displace perfect hash over SipHash-1-3 for its keys, and records the scripts' SHA-256 hashes.
//   embed_assets <dist folder> <output .cpp> [accessor name]
//   embed_assets --bytes <symbol> <file> <output .cpp>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../src/lib/asset_table.hpp"
#include "../src/lib/siphash.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string stored;
};

constexpr const char* kPlaceholderPage =
    "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Quorvex</title></head>"
    "<body style=\"font:14px sans-serif;margin:40px\"><h1>Quorvex</h1>"
    "<p>This program was built without its web page. Run <code>npm run build</code>, then build the host again."
    "</p></body></html>\n";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    std::cerr << "embed_assets: brotli compression failed\n";
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string script_hash(const std::string& bytes) {
  std::uint8_t digest[32];
  gsize length = sizeof digest;
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  g_checksum_get_digest(sum.get(), digest, &length);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, length), &g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<qv::Displacement> displacements;
  std::vector<std::size_t> slot_of;  // file index → slot
};

// Buckets of about five keys each, biggest first, each displaced into free slots.
std::optional<PerfectHash> try_key(const std::vector<File>& files, std::uint64_t key) {
  const std::size_t n = files.size();
  const std::size_t bucket_count = (n + 4) / 5;
  struct Hashes {
    std::uint32_t g, f1, f2;
  };
  std::vector<Hashes> hashes;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    const auto h = qv::siphash13_128(0, key, files[i].key);
    hashes.push_back({static_cast<std::uint32_t>(h.low >> 32), static_cast<std::uint32_t>(h.low),
                      static_cast<std::uint32_t>(h.high)});
    buckets[hashes.back().g % bucket_count].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t i = 0; i < bucket_count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });
  PerfectHash result{key, std::vector<qv::Displacement>(bucket_count, {0, 0}), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  for (const auto bucket : order) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::vector<std::size_t> slots;
        bool fits = true;
        for (const auto file : buckets[bucket]) {
          const std::uint32_t mixed = d2 + hashes[file].f1 * d1 + hashes[file].f2;
          const std::size_t slot = mixed % n;
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
            fits = false;
            break;
          }
          slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t j = 0; j < slots.size(); ++j) {
          taken[slots[j]] = true;
          result.slot_of[buckets[bucket][j]] = slots[j];
        }
        result.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return result;
}

void write_bytes(std::ostream& out, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    if (i % 32 == 31) out << '\n';
  }
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

int embed_bytes(const std::string& symbol, const fs::path& file, const fs::path& output) {
  const std::string bytes = read_file(file);
  std::ofstream out(output, std::ios::binary);
  out << "// Generated by embed_assets from " << file.filename().string() << "; do not edit.\n"
      << "#include <cstdint>\n#include <span>\nnamespace qv {\nstatic constexpr std::uint8_t k_" << symbol
      << "[] = {\n";
  write_bytes(out, bytes);
  out << "0};\nstd::span<const std::uint8_t> " << symbol << "() { return {k_" << symbol << ", " << bytes.size()
      << "}; }\n}  // namespace qv\n";
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--bytes") return embed_bytes(argv[2], argv[3], argv[4]);
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: embed_assets <dist folder> <output .cpp> [accessor name]\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const std::string accessor = argc == 4 ? argv[3] : "embedded_assets";
  std::vector<File> files;
  std::error_code error;
  if (fs::is_directory(dist, error)) {
    for (const auto& entry : fs::recursive_directory_iterator(dist, error)) {
      if (!entry.is_regular_file()) continue;
      std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
      files.push_back({key, read_file(entry.path()), {}});
    }
  }
  const bool placeholder =
      std::none_of(files.begin(), files.end(), [](const File& file) { return file.key == "/index.html"; });
  if (placeholder) {
    std::cerr << "embed_assets: no web build in " << dist.string() << "; embedding a placeholder page\n";
    files.clear();
    files.push_back({"/index.html", kPlaceholderPage, {}});
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  for (auto& file : files) file.stored = compress(file.bytes);

  // A fixed seed keeps the build reproducible for the same files.
  std::mt19937_64 random(0x5176'6173'7365'7473ULL);
  std::optional<PerfectHash> hash;
  for (int attempt = 0; attempt < 100000 && !hash; ++attempt) hash = try_key(files, random());
  if (!hash) {
    std::cerr << "embed_assets: no perfect hash found\n";
    return 1;
  }
  std::vector<const File*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[hash->slot_of[i]] = &files[i];

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated by embed_assets from the web build; do not edit.\n"
      << "#include \"asset_table.hpp\"\n\nnamespace qv {\nnamespace {\n\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    out << "// " << by_slot[slot]->key << ": " << by_slot[slot]->bytes.size() << " bytes, stored "
        << by_slot[slot]->stored.size() << "\nconstexpr std::uint8_t kStored" << slot << "[] = {\n";
    write_bytes(out, by_slot[slot]->stored);
    out << "};\n\n";
  }
  out << "constexpr Displacement kDisplacements[] = {";
  for (const auto& d : hash->displacements) out << "{" << d.d1 << "u, " << d.d2 << "u}, ";
  out << "};\n\nconstexpr AssetEntry kEntries[] = {\n";
  for (std::size_t slot = 0; slot < by_slot.size(); ++slot) {
    out << "    {" << cpp_string(by_slot[slot]->key) << ", {kStored" << slot << ", sizeof kStored" << slot << "}},\n";
  }
  out << "};\n\n";
  std::vector<std::string> script_hashes;
  for (const auto& file : files) {
    if (file.key.ends_with(".js") || file.key.ends_with(".mjs")) script_hashes.push_back(script_hash(file.bytes));
  }
  out << "constexpr ScriptSourceHash kGlobalScriptHashes[] = {\n";
  for (const auto& text : script_hashes) out << "    {ScriptHashKind::script, " << cpp_string(text) << "},\n";
  if (script_hashes.empty()) out << "    {ScriptHashKind::script, \"\"},\n";
  out << "};\n\n"
      << "constexpr AssetTable kTable{\n"
      << "    .assets = {.hash_key = 0x" << std::hex << hash->key << std::dec
      << "ULL, .displacements = kDisplacements, .entries = kEntries},\n"
      << "    .global_script_hashes = std::span<const ScriptSourceHash>(kGlobalScriptHashes, " << script_hashes.size()
      << "),\n"
      << "    .page_script_hashes = {.hash_key = 0x" << std::hex << hash->key << std::dec << "ULL},\n"
      << "    .placeholder_page = " << (placeholder ? "true" : "false") << ",\n};\n\n"
      << "}  // namespace\n\nconst AssetTable& " << accessor << "() { return kTable; }\n\n}  // namespace qv\n";
  return out ? 0 : 1;
}

#pragma once
// What the shell builds the application from: made once at start-up, then owned by the shell.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "asset_table.hpp"
#include "configuration.hpp"
#include "result.hpp"

namespace qv {

struct IconPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, red, green, blue, alpha
};

// Blue-green-red-alpha rows to red-green-blue-alpha. When no pixel has any alpha, the mask decides: alpha 255
// where the mask pixel's first byte is 0, else 0.
std::vector<std::uint8_t> icon_rgba_from_bgra(std::vector<std::uint8_t> colour,
                                              std::optional<std::span<const std::uint8_t>> mask);

// Constant data made in place before the context is built: nothing is read from disk.
struct AssetDescriptor {
  const AssetTable* table;
};

struct ApplicationContext {
  ResolvedConfiguration configuration;
  AssetProvider assets;
  std::optional<IconPicture> default_window_icon;
  // The grant tables (manifests, GrantTable, scopes) are compile-time data in grants.hpp.
};

// Loads the program's own icon; a failure gives no icon and start-up goes on.
using IconLoader = std::function<std::optional<IconPicture>()>;

Result<ApplicationContext> build_context(const AssetDescriptor& assets, const IconLoader& load_icon);

}  // namespace qv

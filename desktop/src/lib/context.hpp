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

// Every picture is held in memory as RGBA rows, 4 bytes a pixel: one with more pixels than this (8192 by 8192,
// 256 MiB) is refused before any memory is taken for it, whether the page hands its pixels or bytes to decode.
inline constexpr std::uint64_t kMaxPicturePixels = 64ull * 1024 * 1024;

// Whether a picture of `width` by `height` pixels may be made; the refusal names the size.
Status check_picture_size(std::int64_t width, std::int64_t height);

// Asked by a picture decoder with the size that the picture's header gives, before it takes memory for the pixels:
// false stops the decoding.
using PictureSizeCheck = std::function<bool(std::int64_t width, std::int64_t height)>;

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

/*
 * Converts icon pixels to RGBA, checks picture sizes against kMaxPicturePixels, and builds the
 * ApplicationContext from the compiled-in configuration, an asset table and an optional icon
 * loader.
 */
#include "context.hpp"

#include <algorithm>
#include <utility>

namespace qv {

std::vector<std::uint8_t> icon_rgba_from_bgra(std::vector<std::uint8_t> colour,
                                              std::optional<std::span<const std::uint8_t>> mask) {
  // Works in whole pixels only, so a trailing partial pixel keeps its byte order. The mask is read
  // only when every alpha byte is zero, and a mask shorter than the colour data leaves the
  // remaining pixels at alpha 0.
  const std::size_t pixels = colour.size() / 4;
  bool has_alpha = false;
  for (std::size_t i = 0; i < pixels && !has_alpha; ++i) has_alpha = colour[i * 4 + 3] != 0;
  if (!has_alpha && mask) {
    const std::size_t count = std::min(pixels, mask->size() / 4);
    for (std::size_t i = 0; i < count; ++i) colour[i * 4 + 3] = (*mask)[i * 4] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i < pixels; ++i) std::swap(colour[i * 4], colour[i * 4 + 2]);
  return colour;
}

Status check_picture_size(std::int64_t width, std::int64_t height) {
  // Each side is bounded first, so the product cannot wrap around to a small number.
  const bool fits = width >= 1 && height >= 1 && static_cast<std::uint64_t>(width) <= kMaxPicturePixels &&
                    static_cast<std::uint64_t>(height) <= kMaxPicturePixels &&
                    static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPicturePixels;
  if (fits) return success();
  return Error{"an image of " + std::to_string(width) + " by " + std::to_string(height) + " pixels cannot be made"};
}

// assets.table is dereferenced, so it must point at a table. An empty load_icon gives no icon.
Result<ApplicationContext> build_context(const AssetDescriptor& assets, const IconLoader& load_icon) {
  auto configuration = resolve_configuration(kHostConfiguration);
  if (!configuration) return configuration.error();
  return ApplicationContext{
      .configuration = std::move(configuration).value(),
      .assets = AssetProvider(*assets.table),
      .default_window_icon = load_icon ? load_icon() : std::nullopt,
  };
}

}  // namespace qv

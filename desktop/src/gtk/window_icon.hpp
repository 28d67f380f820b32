#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "context.hpp"

namespace qv::gtk {

// A PNG as RGBA rows; none when the bytes are no PNG that decodes.
std::optional<IconPicture> decode_window_icon(std::span<const std::uint8_t> png);
// The common picture formats that the system's image loaders read, as RGBA rows; none when nothing reads the
// bytes, or when `size_allowed` refuses the size that the picture's header gives (asked before the loader takes
// memory for the pixels).
std::optional<IconPicture> decode_picture(std::span<const std::uint8_t> bytes, const PictureSizeCheck& size_allowed);
// The program's icon as RGBA rows, decoded from the PNG built into the program; none on any failure.
std::optional<IconPicture> load_default_window_icon();

}  // namespace qv::gtk

#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "context.hpp"

namespace qv::gtk {

// A PNG as RGBA rows; none when the bytes are no PNG that decodes.
std::optional<IconPicture> decode_window_icon(std::span<const std::uint8_t> png);
// Any image format that the system's image loaders read, as RGBA rows; none when nothing reads the bytes.
std::optional<IconPicture> decode_picture(std::span<const std::uint8_t> bytes);
// The program's icon as RGBA rows, decoded from the PNG built into the program; none on any failure.
std::optional<IconPicture> load_default_window_icon();

}  // namespace qv::gtk

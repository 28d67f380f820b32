#pragma once
#include <optional>

#include "context.hpp"

namespace qv::gtk {

// The program's icon as RGBA rows, decoded from the PNG built into the program; none on any failure.
std::optional<IconPicture> load_default_window_icon();

}  // namespace qv::gtk

#include "window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "content_type.hpp"
#include "gobject_ptr.hpp"

namespace qv {
std::span<const std::uint8_t> window_icon_png();
}

namespace qv::gtk {

std::optional<IconPicture> load_default_window_icon() { return decode_window_icon(window_icon_png()); }

namespace {

// `mime_type` picks the one loader that may read the bytes.
std::optional<IconPicture> decode_as(std::string_view mime_type, std::span<const std::uint8_t> png) {
  if (png.empty()) return std::nullopt;
  auto loader = adopt(gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), nullptr));
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width < 1 || height < 1 || (channels != 3 && channels != 4)) return std::nullopt;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  IconPicture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  picture.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = row + x * channels;
      picture.rgba.insert(picture.rgba.end(), {pixel[0], pixel[1], pixel[2], channels == 4 ? pixel[3] : guchar{255}});
    }
  }
  return picture;
}

}  // namespace

std::optional<IconPicture> decode_window_icon(std::span<const std::uint8_t> png) { return decode_as("image/png", png); }

std::optional<IconPicture> decode_picture(std::span<const std::uint8_t> bytes) {
  // Only the common picture formats, recognised by their signature: the system has loaders for many more
  // (some of them old and little used), and these bytes come from the page.
  constexpr std::string_view kReadable[] = {"image/png", "image/jpeg",   "image/gif",
                                            "image/bmp", "image/x-icon", "image/webp"};
  const std::string_view type = sniff_content_type(bytes);
  for (const auto readable : kReadable) {
    if (type == readable) return decode_as(type, bytes);
  }
  return std::nullopt;
}

}  // namespace qv::gtk

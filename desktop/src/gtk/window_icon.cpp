#include "window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <span>

#include "content_type.hpp"
#include "gobject_ptr.hpp"

namespace qv {
std::span<const std::uint8_t> window_icon_png();
}

namespace qv::gtk {

std::optional<IconPicture> load_default_window_icon() { return decode_window_icon(window_icon_png()); }

namespace {

// The bytes go to the loader in pieces, so that a refusal stops the reading at the piece where the header ended.
constexpr std::size_t kLoaderPiece = 64 * 1024;

struct Decoding {
  const PictureSizeCheck* size_allowed;
  bool asked = false;
  bool refused = false;
};

// The loader has read the header and not yet taken memory for the pixels. A requested size of 0 by 0 makes every
// loader end the image there, with an error or without a picture.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* decoding = static_cast<Decoding*>(data);
  decoding->asked = true;
  if ((*decoding->size_allowed)(width, height)) return;
  decoding->refused = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The memory for the pixels has been taken. A loader that did not announce the size first is asked now, before
// it fills them, and gets no further bytes when refused.
void on_area_prepared(GdkPixbufLoader* loader, gpointer data) {
  auto* decoding = static_cast<Decoding*>(data);
  if (decoding->asked) return;
  decoding->asked = true;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  decoding->refused =
      pixbuf == nullptr || !(*decoding->size_allowed)(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
}

// `mime_type` picks the one loader that may read the bytes.
std::optional<IconPicture> decode_as(std::string_view mime_type, std::span<const std::uint8_t> bytes,
                                     const PictureSizeCheck& size_allowed) {
  if (bytes.empty()) return std::nullopt;
  auto loader = adopt(gdk_pixbuf_loader_new_with_mime_type(std::string(mime_type).c_str(), nullptr));
  if (!loader) return std::nullopt;
  Decoding decoding{&size_allowed};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &decoding);
  g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(on_area_prepared), &decoding);
  bool written = true;
  for (std::size_t at = 0; written && !decoding.refused && at < bytes.size(); at += kLoaderPiece) {
    const std::size_t piece = std::min(kLoaderPiece, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, piece, nullptr);
  }
  // Closed in every case: a loader left open complains when it is freed. Its error adds nothing here.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  g_signal_handlers_disconnect_by_data(loader.get(), &decoding);
  if (decoding.refused) return std::nullopt;
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  if (width < 1 || height < 1 || (channels != 3 && channels != 4)) return std::nullopt;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  IconPicture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  picture.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* out = picture.rgba.data();
  for (int y = 0; y < height; ++y) {
    const guchar* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, pixel += channels, out += 4) {
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out[3] = channels == 4 ? pixel[3] : guchar{255};
    }
  }
  return picture;
}

// The program's own icon is held to the same cap as every other picture.
bool picture_size_allowed(std::int64_t width, std::int64_t height) { return check_picture_size(width, height).ok(); }

}  // namespace

std::optional<IconPicture> decode_window_icon(std::span<const std::uint8_t> png) {
  return decode_as("image/png", png, picture_size_allowed);
}

std::optional<IconPicture> decode_picture(std::span<const std::uint8_t> bytes, const PictureSizeCheck& size_allowed) {
  // Only the common picture formats, recognised by their signature: the system has loaders for many more
  // (some of them old and little used), and these bytes come from the page.
  constexpr std::string_view kReadable[] = {"image/png", "image/jpeg",   "image/gif",
                                            "image/bmp", "image/x-icon", "image/webp"};
  const std::string_view type = sniff_content_type(bytes);
  for (const auto readable : kReadable) {
    if (type == readable) return decode_as(type, bytes, size_allowed);
  }
  return std::nullopt;
}

}  // namespace qv::gtk

// The system's picture decoding behind image|from_bytes: a picture whose header promises more pixels than the cap
// is refused before the loader takes memory for them, however few bytes it takes to say so.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "case_name.hpp"
#include "gtk_backend.hpp"
#include "host_commands.hpp"

namespace qv {

const AssetTable& fixture_assets();

namespace {

using Bytes = std::vector<std::uint8_t>;

void append_big_endian(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_little_endian(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The CRC-32 that closes each PNG chunk.
std::uint32_t png_crc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A complete PNG of `width` by `height` black RGB pixels, compressed for real: 12000 by 12000 of them take about
// 420 KB, and 432 MB once decoded.
Bytes black_png(std::uint32_t width, std::uint32_t height) {
  gtk::GObjectPtr<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9));
  const Bytes row(1 + 3 * static_cast<std::size_t>(width), 0);  // filter byte 0, then the pixels
  Bytes compressed;
  Bytes out(1 << 20);
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    const std::uint8_t* in = last ? nullptr : row.data();
    std::size_t left = last ? 0 : row.size();
    for (;;) {
      gsize read = 0, written = 0;
      const auto result = g_converter_convert(G_CONVERTER(compressor.get()), in, left, out.data(), out.size(),
                                              last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read,
                                              &written, nullptr);
      if (result == G_CONVERTER_ERROR) return {};
      compressed.insert(compressed.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
      in += read;
      left -= read;
      if (result == G_CONVERTER_FINISHED || (!last && left == 0)) break;
    }
  }
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    append_big_endian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    append_big_endian(png, png_crc(png.data() + start, png.size() - start));
  };
  Bytes header;
  append_big_endian(header, width);
  append_big_endian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits a sample, RGB
  chunk("IHDR", header);
  chunk("IDAT", compressed);
  chunk("IEND", {});
  return png;
}

// A small red picture as the system saves it.
Bytes saved(const char* type, int width, int height) {
  gtk::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0xFF0000FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, type, nullptr, nullptr)) return {};
  gtk::GCharPtr held(buffer);
  return Bytes(buffer, buffer + size);
}

// A saved 16 by 16 JPEG whose frame header then claims another size; the scan data stays that of 16 by 16.
Bytes jpeg_said_to_be(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg = saved("jpeg", 16, 16);
  for (std::size_t at = 2; at + 9 < jpeg.size(); at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3])) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      const std::uint8_t size[] = {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                   static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)};
      std::memcpy(&jpeg[at + 5], size, sizeof size);
      return jpeg;
    }
  }
  return {};
}

// A saved 16 by 16 BMP whose header then claims another size.
Bytes bmp_said_to_be(std::uint32_t width, std::uint32_t height) {
  Bytes bmp = saved("bmp", 16, 16);
  if (bmp.size() < 26) return {};
  put_little_endian(bmp, 18, width);
  put_little_endian(bmp, 22, height);
  return bmp;
}

// A GIF whose screen and one image are `width` by `height`, with a two-colour table and a single pixel's data.
Bytes gif_of(std::uint16_t width, std::uint16_t height) {
  const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  return Bytes{'G', 'I', 'F', '8', '9', 'a', lo(width), hi(width), lo(height), hi(height), 0x80, 0, 0,
               0, 0, 0, 255, 255, 255,  // the colour table: black, white
               0x2C, 0, 0, 0, 0, lo(width), hi(width), lo(height), hi(height), 0,
               2, 2, 0x44, 0x01, 0,  // codes of 3 bits: clear, colour 0, end
               0x3B};
}

// Counts the loaders that took memory for pixels: "area-prepared" follows the allocation of the pixel buffer.
class PixelBuffers {
 public:
  PixelBuffers() {
    class_ = g_type_class_ref(GDK_TYPE_PIXBUF_LOADER);
    signal_ = g_signal_lookup("area-prepared", GDK_TYPE_PIXBUF_LOADER);
    hook_ = g_signal_add_emission_hook(
        signal_, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
          ++*static_cast<int*>(data);
          return TRUE;
        },
        &count, nullptr);
  }
  ~PixelBuffers() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_type_class_unref(class_);
  }
  PixelBuffers(const PixelBuffers&) = delete;
  PixelBuffers& operator=(const PixelBuffers&) = delete;
  int count = 0;

 private:
  gpointer class_;
  guint signal_;
  gulong hook_;
};

// The most memory the process has held at once, in KiB.
long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

constexpr CommandKey kKey{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

struct PictureCase {
  const char* name;
  Bytes (*make)();
  const char* error;  // empty: the picture is read
};

class PictureBytes : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureBytes, AreRefusedBeyondThePixelCapBeforeTheirPixelsTakeMemory) {
  gtk::GtkBackend backend;
  auto context = build_context(AssetDescriptor{&fixture_assets()}, {});
  ASSERT_TRUE(context);
  Shell shell(kKey, {}, handle_command, std::move(context).value(), backend);
  const Bytes bytes = GetParam().make();
  ASSERT_FALSE(bytes.empty());
  const CallerInfo main_page{"main", "main", true, "quorvex://localhost/index.html"};
  PixelBuffers buffers;
  const long peak_before = peak_memory_kib();
  CommandOutcome outcome = CommandOutcome::reject("never answered");
  CommandMessage message{"plugin:image|from_bytes", Json{{"bytes", bytes}}, main_page,
                         Responder([&](CommandOutcome o) { outcome = std::move(o); })};
  shell.route(std::move(message));
  if (*GetParam().error == '\0') {
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(buffers.count, 1);
  } else {
    EXPECT_EQ(outcome.error, GetParam().error);
    EXPECT_EQ(buffers.count, 0) << "no loader took memory for the pixels";
    EXPECT_LT(peak_memory_kib() - peak_before, 64 * 1024) << "KiB more at the peak";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureBytes,
    ::testing::Values(
        PictureCase{"PNG 3x2", [] { return black_png(3, 2); }, ""},
        PictureCase{"JPEG 16x16", [] { return saved("jpeg", 16, 16); }, ""},
        PictureCase{"BMP 16x16", [] { return saved("bmp", 16, 16); }, ""},
        PictureCase{"GIF 1x1", [] { return gif_of(1, 1); }, ""},
        PictureCase{"PNG 12000x12000 in 420 KB", [] { return black_png(12000, 12000); },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"JPEG said to be 12000x12000", [] { return jpeg_said_to_be(12000, 12000); },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"BMP said to be 12000x12000", [] { return bmp_said_to_be(12000, 12000); },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"BMP one row over the cap", [] { return bmp_said_to_be(8192, 8193); },
                    "an image of 8192 by 8193 pixels cannot be made"},
        PictureCase{"GIF 12000x12000", [] { return gif_of(12000, 12000); },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"GIF 65535x65535", [] { return gif_of(65535, 65535); },
                    "an image of 65535 by 65535 pixels cannot be made"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

}  // namespace
}  // namespace qv

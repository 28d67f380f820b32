/*
 * Pins the compiled-in host configuration to fixed values: identity, build paths, unset security
 * options, packaging lists and each setting of the single main window. The packaged icon files are
 * read from the source folder, and their headers are checked against the sizes their names
 * promise. Other tests cover resolve_configuration, the semantic-version parser, build_context
 * when no icon is found, and icon_rgba_from_bgra's conversion of BGRA pixels and a mask into RGBA.
 */
#include "configuration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "case_name.hpp"
#include "context.hpp"

namespace qv {
namespace {

// Reads the first window without a bounds check. It relies on windows holding at least one entry,
// which IdentityAndBuildSettings asserts separately.
const WindowSettings& main_window() { return kHostConfiguration.windows[0]; }

TEST(Configuration, IdentityAndBuildSettings) {
  EXPECT_EQ(kHostConfiguration.identity.product_name, "Quorvex");
  EXPECT_EQ(kHostConfiguration.identity.version, "0.1.3");
  EXPECT_EQ(kHostConfiguration.identity.identifier, "com.quorvex.desktop");
  EXPECT_EQ(kHostConfiguration.build.frontend_dist, "../dist");
  EXPECT_FALSE(kHostConfiguration.security.content_security_policy);
  EXPECT_FALSE(kHostConfiguration.security.development_content_security_policy);
  EXPECT_FALSE(kHostConfiguration.security.isolation_page);
  EXPECT_FALSE(kHostConfiguration.security.global_script_interface);
  EXPECT_EQ(kHostConfiguration.build.development_url, "http://localhost:1420/");
  // The icon list is compared as a whole array, so order matters. The packaging test below also
  // checks that each of these paths exists under the source folder.
  EXPECT_EQ(kHostConfiguration.packaging.icons,
            (std::array<std::string_view, 5>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                             "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(kHostConfiguration.packaging.platform_texts, (std::array<std::string_view, 3>{"1", "10.13", "15.0"}));
  ASSERT_EQ(kHostConfiguration.windows.size(), 1u);
  EXPECT_FALSE(kHostConfiguration.packaging.tray_icon);
}

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string rather
// than an error, and the caller's size assertions then catch it.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds an unsigned 32-bit value from four bytes, most significant first: bytes 00 00 01 00 give
// 256. It does no bounds check, so each caller asserts the length first.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The packaged icon files: PNGs of their named sizes, and an icon group of six 32-bit images of 16 to 256 pixels.
TEST(Packaging, TheIconFilesAreWhatTheirNamesSay) {
  const std::string folder = std::string(QV_SOURCE_DIR) + "/";
  // The @2x file is expected at 256 pixels, twice the size in its name.
  const std::vector<std::pair<std::string_view, std::uint32_t>> pngs{
      {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
  for (const auto& [name, size] : pngs) {
    const std::string png = read_file(folder + std::string(name));
    // At least 27 bytes keeps every read below in range: the eight-byte signature, the width at
    // offsets 16 to 19, the height at 20 to 23 and the colour-type byte at 25, as laid out by the
    // PNG header chunk.
    ASSERT_GT(png.size(), 26u) << name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    EXPECT_EQ(big_endian(png, 16), size) << name;
    EXPECT_EQ(big_endian(png, 20), size) << name;
    EXPECT_EQ(png[25], 6) << name << ": colour with alpha";
  }
  const std::string ico = read_file(folder + "icons/icon.ico");
  // A six-byte header plus six 16-byte directory entries needs 102 bytes, and the header must
  // match exactly.
  ASSERT_GT(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\6\0", 6));
  std::vector<int> sizes;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto* entry = reinterpret_cast<const unsigned char*>(ico.data() + 6 + 16 * i);
    // In an ICO directory entry a width byte of 0 stands for 256 pixels.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
    // Bytes 6 and 7 hold the bit count little-endian, so 0x20 followed by 0x00 gives 32.
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits per pixel of image " << i;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
  const std::string icns = read_file(folder + "icons/icon.icns");
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  // The big-endian length at offset 4 must equal the whole file's size, so a truncated or padded
  // file fails.
  EXPECT_EQ(big_endian(icns, 4), icns.size());
  for (const auto& name : kHostConfiguration.packaging.icons) {
    EXPECT_TRUE(std::filesystem::exists(folder + std::string(name))) << name;
  }
}

TEST(Configuration, TheMainWindow) {
  const auto& window = main_window();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Quorvex");
  EXPECT_EQ(window.width, 1366);
  EXPECT_EQ(window.height, 820);
  EXPECT_EQ(window.min_width, 1024);
  EXPECT_EQ(window.min_height, 640);
  EXPECT_FALSE(window.max_width);
  EXPECT_FALSE(window.max_height);
  EXPECT_FALSE(window.x);
  EXPECT_FALSE(window.y);
  EXPECT_FALSE(window.devtools);
  EXPECT_FALSE(window.user_agent);
  EXPECT_FALSE(window.background_color);
  EXPECT_EQ(window.scroll_bar_style, ScrollBarStyle::standard);
  // Everything optional that the window does not set stays absent.
  EXPECT_FALSE(window.theme || window.background_throttling || window.prevent_overflow_margin ||
               window.window_classname || window.window_effects || window.additional_browser_args || window.proxy_url ||
               window.data_directory || window.parent || window.traffic_light_position || window.tabbing_identifier ||
               window.data_store_identifier || window.activity_name || window.created_by_activity_name ||
               window.requested_by_scene_identifier);
  EXPECT_EQ(window.title_bar_style, 0);
}

// One row of the flag table: a pointer to a bool member lets a single parameterised test read any
// of the window's flags.
struct Flag {
  const char* name;
  bool WindowSettings::*field;
  bool expected;
};

class WindowFlags : public ::testing::TestWithParam<Flag> {};

TEST_P(WindowFlags, HasItsConfiguredValue) {
  EXPECT_EQ(main_window().*(GetParam().field), GetParam().expected) << GetParam().name;
}

// The name lambda turns each flag name into a test name. gtest needs these names to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, WindowFlags,
    ::testing::Values(
        Flag{"center", &WindowSettings::center, true}, Flag{"resizable", &WindowSettings::resizable, true},
        Flag{"maximizable", &WindowSettings::maximizable, true},
        Flag{"minimizable", &WindowSettings::minimizable, true}, Flag{"closable", &WindowSettings::closable, true},
        Flag{"decorations", &WindowSettings::decorations, true}, Flag{"visible", &WindowSettings::visible, true},
        Flag{"focus", &WindowSettings::focus, true}, Flag{"shadow", &WindowSettings::shadow, true},
        Flag{"fullscreen", &WindowSettings::fullscreen, false}, Flag{"maximized", &WindowSettings::maximized, false},
        Flag{"transparent", &WindowSettings::transparent, false},
        Flag{"alwaysOnTop", &WindowSettings::always_on_top, false},
        Flag{"incognito", &WindowSettings::incognito, false},
        Flag{"zoomHotkeysEnabled", &WindowSettings::zoom_hotkeys_enabled, false},
        Flag{"useHttpsScheme", &WindowSettings::use_https_scheme, false},
        Flag{"javascriptDisabled", &WindowSettings::javascript_disabled, false},
        Flag{"allowLinkPreview", &WindowSettings::allow_link_preview, true},
        Flag{"focusable", &WindowSettings::focusable, true},
        Flag{"dragDropEnabled", &WindowSettings::drag_drop_enabled, true},
        Flag{"alwaysOnBottom", &WindowSettings::always_on_bottom, false},
        Flag{"skipTaskbar", &WindowSettings::skip_taskbar, false},
        Flag{"contentProtected", &WindowSettings::content_protected, false},
        Flag{"visibleOnAllWorkspaces", &WindowSettings::visible_on_all_workspaces, false},
        Flag{"noRedirectionBitmap", &WindowSettings::no_redirection_bitmap, false},
        Flag{"browserExtensionsEnabled", &WindowSettings::browser_extensions_enabled, false},
        Flag{"hiddenTitle", &WindowSettings::hidden_title, false},
        Flag{"acceptFirstMouse", &WindowSettings::accept_first_mouse, false},
        Flag{"disableInputAccessoryView", &WindowSettings::disable_input_accessory_view, false},
        Flag{"limitNavigationsToAppBoundDomains", &WindowSettings::limit_navigations_to_app_bound_domains, false},
        Flag{"generalAutofillEnabled", &WindowSettings::general_autofill_enabled, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Resolution parses the version string into a SemanticVersion and splits the development URL into
// scheme, host, port 1420 and path "/".
TEST(Configuration, ResolvesThePackageIdentity) {
  auto resolved = resolve_configuration(kHostConfiguration);
  ASSERT_TRUE(resolved) << resolved.error().message;
  const auto& identity = resolved.value().identity;
  EXPECT_EQ(identity.name, "Quorvex");
  EXPECT_EQ(identity.version, (SemanticVersion{0, 1, 3, "", ""}));
  EXPECT_EQ(identity.authors, "you");
  EXPECT_EQ(identity.description.size(), 11u);
  EXPECT_EQ(identity.package_name, "quorvex_desktop");
  EXPECT_EQ(resolved.value().development_url.scheme, "http");
  EXPECT_EQ(resolved.value().development_url.host, "localhost");
  EXPECT_EQ(resolved.value().development_url.port, 1420);
  EXPECT_EQ(resolved.value().development_url.path, "/");
}

// One parse case. expected is compared only when valid is true, so invalid rows leave it
// defaulted.
struct VersionCase {
  const char* text;
  bool valid;
  SemanticVersion expected;
};

class SemanticVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SemanticVersions, Parse) {
  const auto parsed = parse_semantic_version(GetParam().text);
  ASSERT_EQ(parsed.ok(), GetParam().valid) << GetParam().text;
  if (parsed) {
    EXPECT_EQ(parsed.value(), GetParam().expected);
  }
}

// Rejected rows cover: fewer or more than three numbers, a leading zero, a non-numeric part, an
// empty pre-release after "-", a numeric pre-release with a leading zero, and empty text.
INSTANTIATE_TEST_SUITE_P(Table, SemanticVersions,
                         ::testing::Values(VersionCase{"0.1.3", true, {0, 1, 3, "", ""}},
                                           VersionCase{"1.2.3-beta.1+build.5", true, {1, 2, 3, "beta.1", "build.5"}},
                                           VersionCase{"10.20.30+meta", true, {10, 20, 30, "", "meta"}},
                                           VersionCase{"0.1", false, {}}, VersionCase{"01.1.3", false, {}},
                                           VersionCase{"0.1.3.4", false, {}}, VersionCase{"0.1.x", false, {}},
                                           VersionCase{"0.1.3-", false, {}}, VersionCase{"0.1.3-01", false, {}},
                                           VersionCase{"", false, {}}),
                         [](const auto& info) { return testing::case_name(info.index, info.param.text); });

// With an empty asset table and a loader returning no picture, build_context still succeeds. The
// default window icon stays absent, while the configuration is resolved as usual.
TEST(Context, BuildsWithoutAnIconWhenTheLoaderFindsNone) {
  const AssetTable empty{};
  auto context = build_context(AssetDescriptor{&empty}, [] { return std::optional<IconPicture>{}; });
  ASSERT_TRUE(context);
  EXPECT_FALSE(context.value().default_window_icon);
  EXPECT_EQ(context.value().configuration.identity.name, "Quorvex");
}

// When any pixel has non-zero alpha, the alpha bytes are kept and the mask is ignored, even though
// its first byte is set. Only bytes 0 and 2 of each pixel are swapped.
TEST(WindowIcon, KeepsRealAlphaAndSwapsBlueAndRed) {
  const std::vector<std::uint8_t> bgra{10, 20, 30, 128, 1, 2, 3, 0};
  const std::vector<std::uint8_t> mask{255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(icon_rgba_from_bgra(bgra, mask), (std::vector<std::uint8_t>{30, 20, 10, 128, 3, 2, 1, 0}));
}

// With every alpha byte zero, alpha comes from the mask instead: the first pixel becomes 255 and
// the other two stay 0. A mask shorter than the colour data is accepted.
TEST(WindowIcon, WithoutAlphaTheMaskDecides) {
  const std::vector<std::uint8_t> bgra{10, 20, 30, 0, 1, 2, 3, 0, 7, 8, 9, 0};
  const std::vector<std::uint8_t> mask{0, 9, 9, 9, 255, 0, 0, 0};  // shorter than the colour image
  EXPECT_EQ(icon_rgba_from_bgra(bgra, mask), (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 0, 9, 8, 7, 0}));
}

}  // namespace
}  // namespace qv

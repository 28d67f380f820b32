#include "configuration.hpp"

#include <gtest/gtest.h>

#include "case_name.hpp"

#include "context.hpp"

namespace qv {
namespace {

const WindowSettings& main_window() { return kHostConfiguration.windows[0]; }

TEST(Configuration, IdentityAndBuildSettings) {
  EXPECT_EQ(kHostConfiguration.identity.product_name, "Quorvex");
  EXPECT_EQ(kHostConfiguration.identity.version, "0.1.3");
  EXPECT_EQ(kHostConfiguration.identity.identifier, "com.quorvex.desktop");
  EXPECT_EQ(kHostConfiguration.build.frontend_dist, "../dist");
  EXPECT_FALSE(kHostConfiguration.security.content_security_policy);
  EXPECT_FALSE(kHostConfiguration.security.development_content_security_policy);
  EXPECT_EQ(kHostConfiguration.packaging.icons[0], "icons/32x32.png");
  EXPECT_EQ(kHostConfiguration.packaging.icons[4], "icons/icon.ico");
  EXPECT_FALSE(kHostConfiguration.packaging.tray_icon);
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
}

struct Flag {
  const char* name;
  bool WindowSettings::*field;
  bool expected;
};

class WindowFlags : public ::testing::TestWithParam<Flag> {};

TEST_P(WindowFlags, HasItsConfiguredValue) {
  EXPECT_EQ(main_window().*(GetParam().field), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, WindowFlags,
    ::testing::Values(Flag{"center", &WindowSettings::center, true}, Flag{"resizable", &WindowSettings::resizable, true},
                      Flag{"maximizable", &WindowSettings::maximizable, true},
                      Flag{"minimizable", &WindowSettings::minimizable, true},
                      Flag{"closable", &WindowSettings::closable, true},
                      Flag{"decorations", &WindowSettings::decorations, true},
                      Flag{"visible", &WindowSettings::visible, true}, Flag{"focus", &WindowSettings::focus, true},
                      Flag{"shadow", &WindowSettings::shadow, true},
                      Flag{"fullscreen", &WindowSettings::fullscreen, false},
                      Flag{"maximized", &WindowSettings::maximized, false},
                      Flag{"transparent", &WindowSettings::transparent, false},
                      Flag{"alwaysOnTop", &WindowSettings::always_on_top, false},
                      Flag{"incognito", &WindowSettings::incognito, false},
                      Flag{"zoomHotkeysEnabled", &WindowSettings::zoom_hotkeys_enabled, false},
                      Flag{"useHttpsScheme", &WindowSettings::use_https_scheme, false},
                      Flag{"javascriptDisabled", &WindowSettings::javascript_disabled, false},
                      Flag{"allowLinkPreview", &WindowSettings::allow_link_preview, true}),
    [](const auto& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Table, SemanticVersions,
    ::testing::Values(VersionCase{"0.1.3", true, {0, 1, 3, "", ""}},
                      VersionCase{"1.2.3-beta.1+build.5", true, {1, 2, 3, "beta.1", "build.5"}},
                      VersionCase{"10.20.30+meta", true, {10, 20, 30, "", "meta"}}, VersionCase{"0.1", false, {}},
                      VersionCase{"01.1.3", false, {}}, VersionCase{"0.1.3.4", false, {}},
                      VersionCase{"0.1.x", false, {}}, VersionCase{"0.1.3-", false, {}},
                      VersionCase{"0.1.3-01", false, {}}, VersionCase{"", false, {}}),
    [](const auto& info) { return testing::case_name(info.index, info.param.text); });

TEST(Context, BuildsWithoutAnIconWhenTheLoaderFindsNone) {
  const AssetTable empty{};
  auto context = build_context(AssetDescriptor{&empty}, [] { return std::optional<IconPicture>{}; });
  ASSERT_TRUE(context);
  EXPECT_FALSE(context.value().default_window_icon);
  EXPECT_EQ(context.value().configuration.identity.name, "Quorvex");
}

TEST(WindowIcon, KeepsRealAlphaAndSwapsBlueAndRed) {
  const std::vector<std::uint8_t> bgra{10, 20, 30, 128, 1, 2, 3, 0};
  const std::vector<std::uint8_t> mask{255, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(icon_rgba_from_bgra(bgra, mask), (std::vector<std::uint8_t>{30, 20, 10, 128, 3, 2, 1, 0}));
}

TEST(WindowIcon, WithoutAlphaTheMaskDecides) {
  const std::vector<std::uint8_t> bgra{10, 20, 30, 0, 1, 2, 3, 0, 7, 8, 9, 0};
  const std::vector<std::uint8_t> mask{0, 9, 9, 9, 255, 0, 0, 0};  // shorter than the colour image
  EXPECT_EQ(icon_rgba_from_bgra(bgra, mask),
            (std::vector<std::uint8_t>{30, 20, 10, 255, 3, 2, 1, 0, 9, 8, 7, 0}));
}

}  // namespace
}  // namespace qv

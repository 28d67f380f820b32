/*
 * Declares the host's compile-time settings as aggregates of string_views, flags and optionals,
 * and the one constant kHostConfiguration, which fills in only what differs from the member
 * defaults. Its views point at string literals, so the constant and every view taken from it live
 * for the whole program. Beside them are the parsed forms SemanticVersion, ParsedUrl and
 * PackageIdentity, which own their strings. ResolvedConfiguration pairs these with a pointer back
 * to the raw settings, and resolve_configuration builds it.
 */
#pragma once
// The host's whole configuration, compiled in: nothing is read from files, the command line or the environment.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace qv {

enum class ScrollBarStyle : std::uint8_t { standard, fluent_overlay };
enum class BackgroundThrottling : std::uint8_t { disabled, suspend, throttle };
enum class WindowTheme : std::uint8_t { light, dark };

// Four 8-bit channels: red, green, blue, then alpha.
struct Rgba {
  std::uint8_t r, g, b, a;
};

// Platform window effects (blur, acrylic, …) with their colour; none are configured.
struct WindowEffects {
  std::uint32_t effects = 0;
  std::optional<Rgba> color{};
};

// Sizes and positions in device-independent pixels.
struct WindowSettings {
  std::string_view label{};
  bool create = true;
  std::string_view url{};  // an application path on the host's own origin, or an absolute URL
  std::string_view title{};
  // Used when an entry leaves them out; kHostConfiguration gives 1366 by 820, with a 1024 by 640
  // minimum and center set.
  double width = 800;
  double height = 600;
  // An empty optional means the setting is not given, which differs from every number, 0 included.
  std::optional<double> min_width{}, min_height{}, max_width{}, max_height{};
  std::optional<double> x{}, y{};
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool visible_on_all_workspaces = false;
  bool no_redirection_bitmap = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  // Three states: unset, on and off.
  std::optional<bool> devtools{};
  std::optional<std::string_view> user_agent{};
  std::optional<Rgba> background_color{};
  std::optional<WindowTheme> theme{};
  std::optional<BackgroundThrottling> background_throttling{};
  std::optional<double> prevent_overflow_margin{};
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;
  std::optional<std::string_view> window_classname{};
  std::optional<WindowEffects> window_effects{};
  std::optional<std::string_view> additional_browser_args{};
  std::optional<std::string_view> proxy_url{};
  std::optional<std::string_view> data_directory{};
  std::optional<std::string_view> parent{};
  // Settings of other platforms, kept at their defaults.
  std::uint8_t title_bar_style = 0;
  std::optional<std::array<double, 2>> traffic_light_position{};
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string_view> tabbing_identifier{};
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier{};
  bool limit_navigations_to_app_bound_domains = false;
  std::optional<std::string_view> activity_name{};
  std::optional<std::string_view> created_by_activity_name{};
  std::optional<std::string_view> requested_by_scene_identifier{};
  bool general_autofill_enabled = true;
};

// product_name becomes PackageIdentity::name, and version must pass parse_semantic_version, or
// else resolve_configuration fails.
struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
};

// development_url must pass parse_url for the configuration to resolve.
struct BuildSettings {
  std::string_view development_url;
  std::string_view frontend_dist;
};

struct SecuritySettings {
  std::optional<std::string_view> content_security_policy{};
  std::optional<std::string_view> development_content_security_policy{};
  bool isolation_page = false;
  bool global_script_interface = false;
};

struct PackagingSettings {
  // Fixed counts: an initializer with fewer entries leaves the rest as empty views, and one with
  // more does not compile.
  std::array<std::string_view, 5> icons;
  std::array<std::string_view, 3> platform_texts;
  bool tray_icon = false;
};

struct HostConfiguration {
  Identity identity;
  BuildSettings build;
  // Holds exactly one window entry; a second one needs a larger array.
  std::array<WindowSettings, 1> windows;
  SecuritySettings security;
  PackagingSettings packaging;
  // Plugin settings: none are configured.
};

// Being inline and constexpr, every translation unit sees this one object, and all its views point
// at literals with static lifetime. That is what lets resolve_configuration keep its address.
inline constexpr HostConfiguration kHostConfiguration{
    .identity = {.product_name = "Quorvex", .version = "0.1.3", .identifier = "com.quorvex.desktop"},
    .build = {.development_url = "http://localhost:1420/", .frontend_dist = "../dist"},
    .windows = {WindowSettings{
        .label = "main",
        .create = true,
        .url = "index.html",
        .title = "Quorvex",
        .width = 1366,
        .height = 820,
        .min_width = 1024,
        .min_height = 640,
        .center = true,
    }},
    .security = {},
    .packaging = {.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                            "icons/icon.ico"},
                  .platform_texts = {"1", "10.13", "15.0"}},
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build_metadata;
  // The defaulted comparison checks every field, build metadata included, so 1.0.0+a and 1.0.0+b
  // compare unequal.
  bool operator==(const SemanticVersion&) const = default;
};

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-PRE][+BUILD], no leading zeros in the numbers.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for addresses without an authority (mailto:, tel:)
  // Set only when the address spells out a port; a scheme's usual port is never filled in.
  std::optional<std::uint16_t> port{};
  // For the authority form this is everything from the first "/", "?" or "#" on, or "/" when none
  // follows. Otherwise it is the whole text after the colon.
  std::string path;
  // True exactly when "//" followed the scheme's colon.
  bool has_authority = false;
};

// A strict reading of an absolute address: scheme ":" then "//" authority or an opaque rest; no blanks or
// control characters anywhere.
Result<ParsedUrl> parse_url(std::string_view text);

struct PackageIdentity {
  // Owned copies, so the identity stays valid apart from the views it was read from.
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ResolvedConfiguration {
  // Borrowed and never owned: it points at the HostConfiguration given to resolve_configuration,
  // which must outlive this object.
  const HostConfiguration* configuration;
  ParsedUrl development_url;
  PackageIdentity identity;
};

Result<ResolvedConfiguration> resolve_configuration(const HostConfiguration& configuration);

}  // namespace qv

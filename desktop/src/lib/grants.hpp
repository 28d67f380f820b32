#pragma once
// Which host commands the page may call: the default permission sets of the shell's modules and of the link
// opener, granted to the window "main", resolved at compile time into a sorted table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace qv {

struct ModuleManifest {
  std::string_view key{};     // "core:window", "opener"
  std::string_view module{};  // the name in "plugin:<module>|<command>"
  std::span<const std::string_view> commands{};
  std::span<const std::string_view> default_set{};  // permission identifiers, in set order
  bool has_default_urls_entry = false;             // the opener's scope-only "allow-default-urls"
};

// Every command C has the entries "allow-" + C' and "deny-" + C', C' being C with "_" written "-".
constexpr std::size_t manifest_entry_count(const ModuleManifest& manifest) {
  return manifest.commands.size() * 2 + (manifest.has_default_urls_entry ? 1 : 0);
}

namespace manifests {
inline constexpr std::string_view kAppCommands[] = {
    "version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
    "supports_multiple_windows", "app_hide", "app_show", "default_window_icon", "exit",
    "fetch_data_store_identifiers", "remove_data_store", "set_app_theme", "set_dock_visibility"};
inline constexpr std::string_view kAppDefault[] = {
    "allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
    "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"};

inline constexpr std::string_view kEventCommands[] = {"listen", "unlisten", "emit", "emit_to"};
inline constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit",
                                                     "allow-emit-to"};

inline constexpr std::string_view kImageCommands[] = {"new", "from_bytes", "from_path", "rgba", "size"};
inline constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path",
                                                     "allow-rgba", "allow-size"};

inline constexpr std::string_view kMenuCommands[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};
inline constexpr std::string_view kMenuDefault[] = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
    "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
    "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
    "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked", "allow-set-checked", "allow-set-icon"};

inline constexpr std::string_view kPathCommands[] = {"resolve_directory", "resolve", "normalize", "join",
                                                     "dirname", "extname", "basename", "is_absolute"};
inline constexpr std::string_view kPathDefault[] = {"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                                    "allow-join", "allow-dirname", "allow-extname",
                                                    "allow-basename", "allow-is-absolute"};

inline constexpr std::string_view kResourcesCommands[] = {"close"};
inline constexpr std::string_view kResourcesDefault[] = {"allow-close"};

inline constexpr std::string_view kTrayCommands[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};
inline constexpr std::string_view kTrayDefault[] = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
    "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
    "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"};

inline constexpr std::string_view kWebviewCommands[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
    "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"};
inline constexpr std::string_view kWebviewDefault[] = {"allow-get-all-webviews", "allow-webview-position",
                                                       "allow-webview-size", "allow-internal-toggle-devtools"};

inline constexpr std::string_view kWindowCommands[] = {
    // granted queries and the maximise toggle
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
    // known but not granted
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events", "set_max_size",
    "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
    "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
    "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "toggle_maximize",
    "unmaximize", "unminimize"};
inline constexpr std::string_view kWindowDefault[] = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
    "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
    "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
    "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
    "allow-scene-identifier", "allow-internal-toggle-maximize"};

inline constexpr std::string_view kOpenerCommands[] = {"open_url", "open_path", "reveal_item_in_dir"};
inline constexpr std::string_view kOpenerDefault[] = {"allow-open-url", "allow-reveal-item-in-dir",
                                                      "allow-default-urls"};
}  // namespace manifests

// The manifest "core" holds only this default set: the nine module default sets, in this order.
inline constexpr std::string_view kCoreDefaultSet[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default"};

// The eleven permission manifests, keyed by manifest key, in key order.
inline constexpr std::array<ModuleManifest, 11> kManifests{{
    {"core", "", {}, kCoreDefaultSet},
    {"core:app", "app", manifests::kAppCommands, manifests::kAppDefault},
    {"core:event", "event", manifests::kEventCommands, manifests::kEventDefault},
    {"core:image", "image", manifests::kImageCommands, manifests::kImageDefault},
    {"core:menu", "menu", manifests::kMenuCommands, manifests::kMenuDefault},
    {"core:path", "path", manifests::kPathCommands, manifests::kPathDefault},
    {"core:resources", "resources", manifests::kResourcesCommands, manifests::kResourcesDefault},
    {"core:tray", "tray", manifests::kTrayCommands, manifests::kTrayDefault},
    {"core:webview", "webview", manifests::kWebviewCommands, manifests::kWebviewDefault},
    {"core:window", "window", manifests::kWindowCommands, manifests::kWindowDefault},
    {"opener", "opener", manifests::kOpenerCommands, manifests::kOpenerDefault, true},
}};

constexpr const ModuleManifest* find_manifest(std::string_view key) {
  for (const auto& manifest : kManifests) {
    if (manifest.key == key) return &manifest;
  }
  return nullptr;
}

// The sets granted to the window "main": the core default set and the opener's.
inline constexpr std::string_view kMainWindowSets[] = {"core", "opener"};

enum class GrantContext : std::uint8_t { local, remote };

struct CommandGrant {
  std::string_view module{};
  std::string_view command{};
  std::optional<std::uint64_t> scope_id{};
  std::span<const std::string_view> window_patterns{};
  std::span<const std::string_view> webview_patterns{};
  GrantContext context = GrantContext::local;
  std::string_view remote_url_pattern{};
};

inline constexpr std::string_view kMainWindowPatterns[] = {"main"};

namespace detail {

// "allow-set-title" names set_title: compare with "_" and "-" taken as equal, since commands never hold "-".
constexpr bool permission_names(std::string_view suffix, std::string_view command) {
  if (suffix.size() != command.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char want = command[i] == '_' ? '-' : command[i];
    if (suffix[i] != want) return false;
  }
  return true;
}

constexpr std::optional<std::string_view> allowed_command(const ModuleManifest& manifest,
                                                          std::string_view permission) {
  constexpr std::string_view kAllow = "allow-";
  if (!permission.starts_with(kAllow)) return std::nullopt;
  const auto suffix = permission.substr(kAllow.size());
  for (auto command : manifest.commands) {
    if (permission_names(suffix, command)) return command;
  }
  return std::nullopt;
}

// Byte order of the full names "plugin:<module>|<command>"; the common prefix drops out.
constexpr bool full_name_less(const CommandGrant& a, const CommandGrant& b) {
  auto at = [](const CommandGrant& g, std::size_t i) -> int {
    if (i < g.module.size()) return static_cast<unsigned char>(g.module[i]);
    if (i == g.module.size()) return '|';
    i -= g.module.size() + 1;
    return i < g.command.size() ? static_cast<unsigned char>(g.command[i]) : -1;
  };
  const std::size_t length = std::max(a.module.size() + a.command.size(), b.module.size() + b.command.size()) + 2;
  for (std::size_t i = 0; i < length; ++i) {
    if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
  }
  return false;
}

constexpr const ModuleManifest* manifest_for_default_set(std::string_view set) {
  for (const auto& manifest : kManifests) {
    if (manifest.commands.empty()) continue;  // "core" has no default set of its own to name
    if (set.size() == manifest.key.size() + 8 && set.starts_with(manifest.key) && set.ends_with(":default")) {
      return &manifest;
    }
  }
  return nullptr;
}

// Walks the default sets granted to "main", down through the sets that a default set names, and visits every
// command that one of their "allow-" entries allows.
template <class Visit>
constexpr void for_each_granted(Visit&& visit) {
  auto grant_set = [&](const ModuleManifest& manifest, auto& self) -> void {
    for (auto permission : manifest.default_set) {
      if (const auto* nested = manifest_for_default_set(permission)) {
        self(*nested, self);
      } else if (const auto command = allowed_command(manifest, permission)) {
        visit(manifest, *command);
      }
    }
  };
  for (auto key : kMainWindowSets) grant_set(*find_manifest(key), grant_set);
}

constexpr std::size_t granted_count() {
  std::size_t count = 0;
  for_each_granted([&](const ModuleManifest&, std::string_view) { ++count; });
  return count;
}

}  // namespace detail

inline constexpr std::size_t kGrantCount = detail::granted_count();

constexpr std::array<CommandGrant, kGrantCount> resolve_grant_table() {
  std::array<CommandGrant, kGrantCount> table{};
  std::size_t next = 0;
  detail::for_each_granted([&](const ModuleManifest& manifest, std::string_view command) {
    table[next++] = CommandGrant{.module = manifest.module,
                                 .command = command,
                                 .scope_id = std::nullopt,
                                 .window_patterns = kMainWindowPatterns,
                                 .webview_patterns = {},
                                 .context = GrantContext::local,
                                 .remote_url_pattern = {}};
  });
  std::sort(table.begin(), table.end(), detail::full_name_less);
  return table;
}

// GrantTable: one entry per full command name, in byte order of that name.
inline constexpr auto kGrantTable = resolve_grant_table();
static_assert(kGrantCount == 94, "the main window is granted exactly 94 commands");

struct UrlScope {
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

inline constexpr std::string_view kOpenerAllowedUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// One entry of a manifest, as the allow/deny rule makes it; the scope holds URL patterns ({"url": pattern}).
struct PermissionEntry {
  std::string identifier;
  std::vector<std::string_view> allowed;
  std::vector<std::string_view> denied;
  UrlScope scope{};
};

// Every entry of a manifest: "allow-" and "deny-" for each command in command order, then the opener's
// "allow-default-urls".
std::vector<PermissionEntry> permission_entries(const ModuleManifest& manifest);
std::optional<PermissionEntry> find_permission(const ModuleManifest& manifest, std::string_view identifier);
// ScopeTable: global scopes by module; only the opener has one.
inline constexpr UrlScope kOpenerScope{kOpenerAllowedUrls, {}};
std::optional<UrlScope> global_scope(std::string_view module);

// Whole-text glob match: "*" any run of characters (none included), "?" one character, else literal.
bool glob_match(std::string_view pattern, std::string_view text);
// Deny patterns first, then the allow patterns, each matched against the whole text with "*" alone special.
bool scope_allows(const UrlScope& scope, std::string_view text);

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;  // the calling page was served by the host's own origin
  std::string_view url;
};

struct PluginCommandName {
  std::string_view module;
  std::string_view command;
};
// "plugin:<module>|<command>", or none for a name without that form.
std::optional<PluginCommandName> split_plugin_command(std::string_view full_name);

// The first grant that admits the call, or the refusal "Command <name> not allowed by ACL".
Result<const CommandGrant*> check_grant(std::string_view full_name, const Caller& caller);

}  // namespace qv

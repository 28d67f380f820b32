#pragma once
// The window and web-view shell, portable half: builder, page bridge, command routing, asset origin and
// navigation rules. A platform backend (GTK/WebKitGTK here) only moves bytes and events through it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_origin.hpp"
#include "command.hpp"
#include "context.hpp"
#include "link_opener.hpp"
#include "plugin.hpp"

namespace qv {

inline constexpr std::string_view kShellName = "qvshell";
inline constexpr std::string_view kShellVersion = "1.0.0";
// The asset origin: a scheme of the shell's own, answered by the web view without any network.
inline constexpr std::string_view kAssetScheme = "quorvex";
inline constexpr std::string_view kAssetHost = "localhost";
// The script message channel between page and host, and the page's global bridge object.
inline constexpr std::string_view kBridgeHandlerName = "qvhost";
inline constexpr std::string_view kBridgeGlobalName = "__QV_HOST__";

inline constexpr std::size_t kCommandKeyBytes = 16;
using CommandKey = std::array<std::uint8_t, kCommandKeyBytes>;

// Answers whether it handled the command; when it did, it has replied through the responder.
using CommandHandler = std::function<bool(CommandMessage&)>;

struct WindowSize {
  double width;
  double height;
};

struct WindowPosition {
  double x;
  double y;
};

// A display as the page sees it; positions and sizes in physical pixels.
struct MonitorInfo {
  std::optional<std::string> name;
  WindowPosition position;
  WindowSize size;
  WindowPosition work_position;
  WindowSize work_size;
  double scale_factor;
};

// One window as the queries of the window module answer it; positions and sizes in physical pixels.
struct WindowState {
  std::string title;
  WindowPosition inner_position;
  WindowPosition outer_position;
  WindowSize inner_size;
  WindowSize outer_size;
  double scale_factor = 1;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool always_on_top = false;
  WindowTheme theme = WindowTheme::light;
};

// A menu as the platform shows it: a snapshot of the page's menu resources.
struct MenuEntry {
  ResourceId rid = 0;  // handed back when the entry is chosen
  std::string text;       // "_" marks no mnemonic: shown as it is
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool separator = false;
  std::optional<std::string> accelerator;
  bool submenu = false;
  std::vector<MenuEntry> children;
};

// What the window and web-view modules may ask of the platform: queries, the maximise toggle and the
// developer-tools toggle. Every web view is labelled after its window.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual std::vector<std::string> window_labels() = 0;
  virtual std::optional<WindowState> window_state(std::string_view label) = 0;
  virtual std::optional<MonitorInfo> current_monitor(std::string_view label) = 0;
  virtual std::optional<MonitorInfo> primary_monitor() = 0;
  virtual std::optional<MonitorInfo> monitor_from_point(double x, double y) = 0;
  virtual std::vector<MonitorInfo> available_monitors() = 0;
  virtual std::optional<WindowPosition> cursor_position() = 0;
  virtual bool toggle_maximize(std::string_view label) = 0;
  // The web view's place inside its window and its size.
  virtual std::optional<WindowPosition> webview_position(std::string_view label) = 0;
  virtual std::optional<WindowSize> webview_size(std::string_view label) = 0;
  virtual Status toggle_devtools(std::string_view label) = 0;
  // Runs a script of the shell's own in the web view's page (event delivery); a missing web view drops it.
  virtual void run_page_script(std::string_view label, std::string script) = 0;
  // The window's menu bar, or none; the platform reports choices through Shell::menu_chosen.
  virtual void set_menu_bar(std::string_view label, std::optional<std::vector<MenuEntry>> items) = 0;
  virtual bool popup_menu(std::string_view label, std::vector<MenuEntry> items) = 0;
  // The web view's own editing commands ("Copy", "Paste", …) for the standard menu items.
  virtual void run_editing_command(std::string_view label, std::string_view command) = 0;
};

// The folders the path module resolves, as the platform knows them.
enum class BaseDirectory : std::uint8_t {
  home,
  cache,
  config,
  data,
  runtime,
  temp,
  desktop,
  document,
  download,
  music,
  picture,
  public_share,
  templates,
  video,
  executable
};

class PlatformPaths {
 public:
  virtual ~PlatformPaths() = default;
  // An absolute folder, or none where the system has no such folder.
  virtual std::optional<std::string> base_directory(BaseDirectory directory) = 0;
  virtual std::string current_directory() = 0;
};

// download: the page's own data and blob addresses (a chart picture's "save" link) are saved as files instead
// of replacing the page.
enum class NavigationDecision : std::uint8_t { allow, open_outside, download, block };

// What the platform knows of a navigation when it asks where it may go.
struct NavigationRequest {
  std::string_view url;
  bool new_window = false;
  // Whether the top frame navigates; none where the platform does not say (WebKitGTK asks the same question for
  // every frame and never tells which).
  std::optional<bool> main_frame;
  // Started inside a user's click or key press, not by a script on its own.
  bool user_gesture = false;
  // A link was followed (clicked, or activated by the page's script), as opposed to a frame's source or a
  // script's assignment of an address.
  bool link_activated = false;
};

// Messages nested deeper than this are refused before they are parsed: the JSON values they would make are
// copied, compared and written out recursively, and a page could overflow the stack with a deep one.
inline constexpr std::size_t kMaxMessageNesting = 128;

// Whether the JSON text's arrays and objects nest no deeper than `limit`; brackets inside strings do not count.
bool json_nesting_within(std::string_view text, std::size_t limit);

// A page-suggested file name reduced to a plain name in the downloads folder: no folders, no leading dots,
// no control characters; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

class Shell;

// What a platform backend provides; a Windows backend slots in behind the same interface.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual UrlLauncher& launcher() = 0;
  virtual WindowControl& windows() = 0;
  virtual PlatformPaths& paths() = 0;
  // Any image format the platform reads (PNG at least), as RGBA rows; none for bytes it cannot read. The size
  // that the picture's header gives goes to `size_allowed` before any memory is taken for the pixels, and a
  // refused size ends the decoding there with none.
  virtual std::optional<IconPicture> decode_image(std::span<const std::uint8_t> bytes,
                                                  const PictureSizeCheck& size_allowed) = 0;
  // Creates the event loop; a failure is an error while building the application.
  virtual Status init(Shell& shell) = 0;
  // Creates the configured windows once the loop is ready and runs it; returns the loop's exit code, or the
  // error that stopped a window from being created.
  virtual Result<int> run(Shell& shell) = 0;
};

std::string page_bridge_script(std::string_view os_name, std::string_view key);

class Shell {
 public:
  Shell(CommandKey key, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
        ApplicationContext context, Backend& backend);

  const ApplicationContext& context() const { return context_; }
  // Each plugin's setup, in the order the plugins were added; the first failure stops.
  Status setup_plugins();
  // Bridge first, then each plugin's page script; all for the top frame of the host's own pages only.
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }
  std::string app_url(std::string_view application_path) const;
  bool is_app_url(std::string_view url) const;

  AssetResponse serve(std::string_view raw_path) const { return serve_asset(context_.assets, raw_path); }
  // A message from a page's bridge: checked for its sender and this run's key before it is routed.
  void receive(const CallerInfo& caller, std::string_view message_text, Responder responder);
  // Routing after those checks (also what a platform with another bridge would call).
  void route(CommandMessage message);
  // A web view began loading a new document.
  void page_started(std::string_view webview_label);
  // A menu entry shown for the web view was chosen.
  void menu_chosen(std::string_view webview_label, ResourceId rid);
  NavigationDecision decide_navigation(const NavigationRequest& request) const;
  // Hands an address to the link opener under its scope; used for links the web view must not open itself.
  void open_outside(std::string_view url);

 private:
  Plugin* find_plugin(std::string_view name) const;
  void route_checked(CommandMessage& message);

  std::string key_text_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  ApplicationContext context_;
  std::vector<std::string> page_scripts_;
};

class AppBuilder {
 public:
  // The shell's defaults: a fresh command key for this run from the system's random source.
  static Result<AppBuilder> with_defaults();
  explicit AppBuilder(CommandKey key) : key_(key) {}

  AppBuilder& plugin(std::function<std::unique_ptr<Plugin>(Backend&)> make);
  AppBuilder& command_handler(CommandHandler handler);
  // Builds the application on the backend and runs its event loop; returns the loop's exit code.
  Result<int> build_and_run(ApplicationContext context, Backend& backend) &&;

 private:
  CommandKey key_;
  std::vector<std::function<std::unique_ptr<Plugin>(Backend&)>> plugin_makers_;
  CommandHandler handler_ = [](CommandMessage&) { return false; };
};

// 16 bytes from the operating system's random source.
Result<CommandKey> random_command_key();

}  // namespace qv

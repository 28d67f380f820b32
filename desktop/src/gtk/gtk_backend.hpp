#pragma once
// The GTK 3 + WebKitGTK backend of the shell: windows, web views, the asset scheme, the script bridge,
// navigation and permission rules, and the event loop. It only moves bytes and events; every decision
// is the portable shell's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gio_launcher.hpp"
#include "gobject_ptr.hpp"
#include "shell.hpp"

namespace qv::gtk {

struct GtkBackendOptions {
  // Where addresses go; null for the desktop's default handlers.
  UrlLauncher* launcher = nullptr;
  // Where the web view keeps the page's storage; by default the user's data folder under the program's name.
  // (Storage only in memory is no choice: the web view then refuses desktop notifications.)
  std::optional<std::string> data_directory;
  // Where the page's downloads (chart pictures) are saved; by default the user's downloads folder.
  std::optional<std::string> downloads_directory;
  // Called once the configured windows exist and their pages are loading (tests drive the window from here).
  std::function<void()> on_windows_created;
};

class GtkBackend final : public Backend, public WindowControl, public PlatformPaths {
 public:
  explicit GtkBackend(GtkBackendOptions options = {});
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  UrlLauncher& launcher() override { return options_.launcher ? *options_.launcher : default_launcher_; }
  WindowControl& windows() override { return *this; }
  PlatformPaths& paths() override { return *this; }
  std::optional<IconPicture> decode_image(std::span<const std::uint8_t> bytes,
                                          const PictureSizeCheck& size_allowed) override;
  Status init(Shell& shell) override;
  Result<int> run(Shell& shell) override;

  std::vector<std::string> window_labels() override;
  std::optional<WindowState> window_state(std::string_view label) override;
  std::optional<MonitorInfo> current_monitor(std::string_view label) override;
  std::optional<MonitorInfo> primary_monitor() override;
  std::optional<MonitorInfo> monitor_from_point(double x, double y) override;
  std::vector<MonitorInfo> available_monitors() override;
  std::optional<WindowPosition> cursor_position() override;
  bool toggle_maximize(std::string_view label) override;
  std::optional<WindowPosition> webview_position(std::string_view label) override;
  std::optional<WindowSize> webview_size(std::string_view label) override;
  Status toggle_devtools(std::string_view label) override;
  void run_page_script(std::string_view label, std::string script) override;
  void set_menu_bar(std::string_view label, std::optional<std::vector<MenuEntry>> items) override;
  bool popup_menu(std::string_view label, std::vector<MenuEntry> items) override;
  void run_editing_command(std::string_view label, std::string_view command) override;
  // The window's menu bar, if one is shown (tests look into it).
  GtkWidget* menu_bar(std::string_view label) const;

  std::optional<std::string> base_directory(BaseDirectory directory) override;
  std::string current_directory() override;

  GtkWindow* window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;
  // Whether the developer tools are shown for the window's web view.
  bool devtools_open(std::string_view label) const;
  // Closes a window as its close button would.
  void close(std::string_view label);
  // The file address a download with this suggested name is saved to.
  std::string download_destination(std::string_view suggested) const;

  struct WindowEntry;

 private:
  Status create_window(const WindowSettings& settings);
  WindowEntry* entry(std::string_view label) const;
  void fill_menu(WindowEntry* entry, GtkMenuShell* shell, const std::vector<MenuEntry>& items);
  void window_destroyed(WindowEntry* entry);

  GtkBackendOptions options_;
  GioLauncher default_launcher_;
  Shell* shell_ = nullptr;
  GObjectPtr<WebKitWebContext> web_context_;
  GMainLoopPtr loop_;
  std::vector<std::unique_ptr<WindowEntry>> windows_;
  std::optional<Error> setup_error_;
  int exit_code_ = 0;
};

}  // namespace qv::gtk

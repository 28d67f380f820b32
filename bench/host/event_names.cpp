// Memory of the host's event listeners under a page that listens with huge event names: 4,000 listen calls with
// 64 KB names, each sent through the shell as the page's bridge sends it, then the growth of the process's
// resident memory. The listener caps count listeners, so the names alone decide what a page can make the host
// hold. A second run with names of the longest length the host accepts shows what the caps allow at most.
// Drives the portable core directly, without a window:
//   cmake -S desktop -B build-host/release -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-host/release --target event_names_bench && build-host/release/event_names_bench
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "asset_table.hpp"
#include "event_module.hpp"
#include "host_commands.hpp"
#include "shell.hpp"
#include "z85.hpp"

namespace {

using namespace qv;

constexpr int kListenCalls = 4000;
constexpr std::size_t kHugeName = 64 * 1024;
constexpr double kGoalMB = 200;

class NoWindows : public WindowControl {
 public:
  std::vector<std::string> window_labels() override { return {"main"}; }
  std::optional<WindowState> window_state(std::string_view) override { return std::nullopt; }
  std::optional<MonitorInfo> current_monitor(std::string_view) override { return std::nullopt; }
  std::optional<MonitorInfo> primary_monitor() override { return std::nullopt; }
  std::optional<MonitorInfo> monitor_from_point(double, double) override { return std::nullopt; }
  std::vector<MonitorInfo> available_monitors() override { return {}; }
  std::optional<WindowPosition> cursor_position() override { return std::nullopt; }
  bool toggle_maximize(std::string_view) override { return false; }
  std::optional<WindowPosition> webview_position(std::string_view) override { return std::nullopt; }
  std::optional<WindowSize> webview_size(std::string_view) override { return std::nullopt; }
  Status toggle_devtools(std::string_view) override { return Error{"no developer tools"}; }
  void run_page_script(std::string_view, std::string) override {}
  void set_menu_bar(std::string_view, std::optional<std::vector<MenuEntry>>) override {}
  bool popup_menu(std::string_view, std::vector<MenuEntry>) override { return false; }
  void run_editing_command(std::string_view, std::string_view) override {}
};

class NoPaths : public PlatformPaths {
 public:
  std::optional<std::string> base_directory(BaseDirectory) override { return std::nullopt; }
  std::string current_directory() override { return "/"; }
};

class NoLauncher : public UrlLauncher {
 public:
  void launch(std::string_view, std::function<void(std::string)> done) override { done("no launcher"); }
  void reveal(std::string_view, std::function<void(std::string)> done) override { done("no launcher"); }
};

class HeadlessBackend : public Backend {
 public:
  UrlLauncher& launcher() override { return launcher_; }
  WindowControl& windows() override { return windows_; }
  PlatformPaths& paths() override { return paths_; }
  std::optional<IconPicture> decode_image(std::span<const std::uint8_t>, const PictureSizeCheck&) override {
    return std::nullopt;
  }
  Status init(Shell&) override { return success(); }
  Result<int> run(Shell&) override { return 0; }

 private:
  NoLauncher launcher_;
  NoWindows windows_;
  NoPaths paths_;
};

double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

struct Run {
  int accepted = 0;
  std::string refusal;
  double growth_mib = 0;
};

// Each call's name differs from the others in its first characters, so every listener is one of its own event.
Run listen_with_names(std::size_t name_length) {
  HeadlessBackend backend;
  constexpr CommandKey kKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto context = build_context(AssetDescriptor{&embedded_assets()}, {});
  if (!context) {
    std::fprintf(stderr, "no context: %s\n", context.error().message.c_str());
    std::exit(1);
  }
  Shell shell(kKey, {}, handle_command, std::move(context).value(), backend);
  const CallerInfo page{"main", "main", true, "quorvex://localhost/index.html"};
  const std::string key = *z85_encode(kKey);

  Run run;
  const double before = resident_mib();
  for (int i = 0; i < kListenCalls; ++i) {
    std::string name = std::to_string(i) + "_";
    name.resize(name_length, 'e');
    const Json message{{"cmd", "plugin:event|listen"}, {"key", key}, {"args", {{"event", name}, {"handler", i}}}};
    shell.receive(page, message.dump(), Responder([&](CommandOutcome outcome) {
                    if (outcome.ok) {
                      ++run.accepted;
                    } else if (run.refusal.empty()) {
                      run.refusal = outcome.error.substr(0, 120);
                    }
                  }));
  }
  run.growth_mib = resident_mib() - before;
  return run;
}

void report(const char* what, const Run& run) {
  const double growth_mb = run.growth_mib * 1024 * 1024 / 1e6;
  std::printf("%-28s %4d of %d accepted, resident memory +%.1f MiB = %.1f MB (goal: under %.0f MB, %s)\n", what,
              run.accepted, kListenCalls, run.growth_mib, growth_mb, kGoalMB,
              growth_mb < kGoalMB ? "within" : "OUTSIDE");
  if (!run.refusal.empty()) std::printf("%-28s first refusal: %s\n", "", run.refusal.c_str());
}

// Each case in a process of its own: memory the previous case freed would otherwise hide the next one's growth.
void in_own_process(const char* what, std::size_t name_length) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    report(what, listen_with_names(name_length));
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main() {
  in_own_process("64 KB names", kHugeName);
  in_own_process("names of the longest length", kMaxEventNameBytes);
  return 0;
}

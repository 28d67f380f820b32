/*
 * Drives the shell's command bridge end to end against fakes and checks what comes back.
 * FakeBackend provides FakeWindows, which records page scripts, menu bars, popups and editing
 * commands, plus FakePaths with fixed folders, a RecordingLauncher, and a decoder for a made-up
 * picture format. ShellTest builds one Shell per test with a fixed key, the LinkOpener plugin,
 * handle_command wrapped with two throwing commands, and the fixture asset context. Tests send
 * keyed JSON messages through call or send, then read the settled outcome and the fakes' records.
 * The later suites check free functions directly: picture size caps, navigation decisions,
 * download names, AppBuilder's start-up errors, the key generator and reply text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "case_name.hpp"
#include "event_module.hpp"
#include "host_commands.hpp"
#include "menu_module.hpp"
#include "recording_launcher.hpp"
#include "shell.hpp"
#include "z85.hpp"

namespace qv {

// The asset table every test context is built from.
const AssetTable& fixture_assets();

namespace {

using testing::RecordingLauncher;

// One window labelled "main" with fixed geometry. Every other label gives nullopt, and the public
// fields record what the shell asked the window to do.
class FakeWindows : public WindowControl {
 public:
  std::vector<std::string> window_labels() override { return {"main"}; }
  // maximized mirrors the flag toggle_maximize flips, so is_maximized answers follow earlier
  // toggles within one test.
  std::optional<WindowState> window_state(std::string_view label) override {
    if (label != "main") return std::nullopt;
    WindowState state;
    state.title = "Quorvex";
    state.inner_position = {120, 90};
    state.outer_position = {118, 60};
    state.inner_size = {1366, 820};
    state.outer_size = {1370, 852};
    state.maximized = maximized;
    state.focused = true;
    state.theme = WindowTheme::dark;
    return state;
  }
  std::optional<MonitorInfo> current_monitor(std::string_view label) override {
    return label == "main" ? std::optional<MonitorInfo>(kScreen) : std::nullopt;
  }
  std::optional<MonitorInfo> primary_monitor() override { return kScreen; }
  // A half-open rectangle: x in [0, 1920) and y in [0, 1080). The point (-10, 20) falls outside
  // and is answered as null.
  std::optional<MonitorInfo> monitor_from_point(double x, double y) override {
    return x >= 0 && y >= 0 && x < 1920 && y < 1080 ? std::optional<MonitorInfo>(kScreen) : std::nullopt;
  }
  std::vector<MonitorInfo> available_monitors() override { return {kScreen}; }
  std::optional<WindowPosition> cursor_position() override { return WindowPosition{640, 360}; }
  // The comma expression flips maximized and then yields true, but only for "main"; any other
  // label returns false and leaves the flag alone.
  bool toggle_maximize(std::string_view label) override { return label == "main" && (maximized = !maximized, true); }
  std::optional<WindowPosition> webview_position(std::string_view) override { return WindowPosition{0, 0}; }
  std::optional<WindowSize> webview_size(std::string_view) override { return WindowSize{1366, 820}; }
  // When disabled it returns the error text, which reaches the page word for word in
  // TheTogglesChangeTheWindowAndTheDeveloperTools.
  Status toggle_devtools(std::string_view) override {
    if (!devtools_enabled) return Error{"the developer tools are not enabled in this build"};
    devtools_open = !devtools_open;
    return success();
  }
  // Each script is kept with its window label. Tests count these to tell whether an emit delivered
  // anything.
  void run_page_script(std::string_view label, std::string script) override {
    page_scripts.emplace_back(std::string(label), std::move(script));
  }
  std::vector<std::pair<std::string, std::string>> page_scripts;
  // Stores the latest bar per label, so later changes to a shown menu replace the recorded bar.
  void set_menu_bar(std::string_view label, std::optional<std::vector<MenuEntry>> items) override {
    menu_bars[std::string(label)] = std::move(items);
  }
  bool popup_menu(std::string_view, std::vector<MenuEntry> items) override {
    popups.push_back(std::move(items));
    return true;
  }
  void run_editing_command(std::string_view label, std::string_view command) override {
    editing.emplace_back(std::string(label) + " " + std::string(command));
  }
  std::map<std::string, std::optional<std::vector<MenuEntry>>> menu_bars;
  std::vector<std::vector<MenuEntry>> popups;
  std::vector<std::string> editing;
  // Name, position, size, work-area position and size, and a scale factor of 1. The work area
  // starts 27 pixels down, which kScreenJson repeats.
  inline static const MonitorInfo kScreen{"Display 1", {0, 0}, {1920, 1080}, {0, 27}, {1920, 1053}, 1};
  bool maximized = false;
  bool devtools_enabled = true;
  bool devtools_open = false;
};

// Fixed folders for the base directories the shell asks about. Any other kind gives nullopt, which
// resolve_directory reports as the system having no such folder.
class FakePaths : public PlatformPaths {
 public:
  std::optional<std::string> base_directory(BaseDirectory directory) override {
    switch (directory) {
      case BaseDirectory::home:
        return "/home/ann";
      case BaseDirectory::config:
        return "/home/ann/.config";
      case BaseDirectory::data:
        return "/home/ann/.local/share";
      case BaseDirectory::cache:
        return "/home/ann/.cache";
      case BaseDirectory::download:
        return "/home/ann/Downloads";
      case BaseDirectory::executable:
        return "/opt/quorvex";
      default:
        return std::nullopt;
    }
  }
  // The start for path|resolve when no segment is absolute.
  std::string current_directory() override { return "/work"; }
};

class FakeBackend : public Backend {
 public:
  PlatformPaths& paths() override { return paths_; }
  // Reads one made-up format: "IMG" for one red pixel, or "IMG" and a size ("IMG2x3") for that many black ones.
  // Like a real decoder it asks about the size first; `decoded` counts the pictures decoded past that point.
  std::optional<IconPicture> decode_image(std::span<const std::uint8_t> bytes,
                                          const PictureSizeCheck& size_allowed) override {
    // The format is "IMG" alone, or "IMG" followed by width, "x" and height, such as "IMG2x3". Any
    // other text is no picture.
    const std::string text(bytes.begin(), bytes.end());
    if (!text.starts_with("IMG")) return std::nullopt;
    std::int64_t width = 1, height = 1;
    if (text.size() > 3) {
      const char* end = text.data() + text.size();
      // from_chars reads the width and must stop on 'x'. The height must then run to the end, so
      // "IMG2x3z" or "IMG2" give nothing.
      const auto [x, to_x] = std::from_chars(text.data() + 3, end, width);
      if (to_x != std::errc{} || x == end || *x != 'x') return std::nullopt;
      const auto [rest, to_y] = std::from_chars(x + 1, end, height);
      if (to_y != std::errc{} || rest != end) return std::nullopt;
    }
    // The size check comes before the count, so a refused picture leaves decoded at 0, which
    // DecodedPictures uses to prove the refusal came before decoding.
    if (!size_allowed(width, height)) return std::nullopt;
    ++decoded;
    // Plain "IMG" is one opaque red pixel, 255, 0, 0, 255.
    if (text.size() == 3) return IconPicture{1, 1, {255, 0, 0, 255}};
    // A sized picture is width × height × 4 zero bytes; "IMG2x3" gives 24.
    return IconPicture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4))};
  }
  int decoded = 0;
  FakePaths paths_;
  UrlLauncher& launcher() override { return launcher_; }
  WindowControl& windows() override { return windows_; }
  // init and run return the configured error, or else success and exit_code, so BuildAndRun can
  // fail start-up at either step.
  Status init(Shell&) override { return init_error ? Status(*init_error) : success(); }
  Result<int> run(Shell&) override { return run_error ? Result<int>(*run_error) : Result<int>(exit_code); }
  std::optional<Error> init_error;
  std::optional<Error> run_error;
  int exit_code = 0;
  RecordingLauncher launcher_;
  FakeWindows windows_;
};

// Sixteen fixed bytes, a multiple of four, so z85_encode always succeeds on them and gives the
// same 20-character key text in every test.
constexpr CommandKey kKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class ShellTest : public ::testing::Test {
 protected:
  // The Shell takes ownership of the plugins and of the context. value() presumes the fixture
  // context builds; the same call is used throughout this file.
  ShellTest() {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<LinkOpener>(backend.launcher()));
    auto context = build_context(AssetDescriptor{&fixture_assets()}, {});
    shell = std::make_unique<Shell>(kKey, std::move(plugins), handler, std::move(context).value(), backend);
  }

  // Sends a bridge message as the page would and returns the settled outcome.
  CommandOutcome call(const std::string& cmd, Json args, const CallerInfo& caller, std::string key = key_text()) {
    // Shapes the message as the page's bridge does, with the name, this run's key and the
    // arguments, so each test can swap one part.
    Json message{{"cmd", cmd}, {"key", key}, {"args", std::move(args)}};
    return send(message.dump(), caller);
  }
  CommandOutcome send(const std::string& text, const CallerInfo& caller) {
    // This rejection stays in place only if receive never calls the Responder before it returns.
    // The tests read the outcome at once, so they expect every answer to be synchronous.
    CommandOutcome outcome = CommandOutcome::reject("never answered");
    shell->receive(caller, text, Responder([&](CommandOutcome o) { outcome = std::move(o); }));
    return outcome;
  }
  // The text form of kKey, as the bridge script embeds it.
  static std::string key_text() { return *z85_encode(kKey); }

  // The program's handler, and two commands that fail the way no command foresees.
  static bool handler(CommandMessage& message) {
    if (message.name == "test_throws") throw std::runtime_error("the stream broke");
    if (message.name == "test_throws_value") throw 42;
    return handle_command(message);
  }

  // Window label, web view label, a flag that the foreign caller below sets false, and the app's
  // own page address.
  const CallerInfo main_page{"main", "main", true, "quorvex://localhost/index.html"};
  FakeBackend backend;
  std::unique_ptr<Shell> shell;
};

// An empty name is still greeted; the reply simply has nothing between "Hello, " and "!".
TEST_F(ShellTest, GreetIsAnswered) {
  const auto outcome = call("greet", {{"name", "Ann"}}, main_page);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value, "Hello, Ann! You have been greeted by the Quorvex desktop host.");
  const auto empty = call("greet", {{"name", ""}}, main_page);
  EXPECT_TRUE(empty.value.get<std::string>().starts_with("Hello, !"));
}

struct RefusalCase {
  const char* cmd;
  const char* args;
  const char* error;
};

class ShellRefusals : public ShellTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal must match the shell's text exactly, and the cases are named from the command plus
// its arguments.
TEST_P(ShellRefusals, RejectWithTheShellsTexts) {
  const auto outcome = call(GetParam().cmd, Json::parse(GetParam().args), main_page);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, GetParam().error);
}

// Command names are matched case by case and with spaces. Commands outside the grants are refused
// by ACL, open_url refuses schemes other than web ones and any "with" program, and an unknown
// plugin is named as such.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellRefusals,
    ::testing::Values(RefusalCase{"greet", "{}", "command greet missing required key name"},
                      RefusalCase{
                          "greet", "{\"name\": 5}",
                          "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
                      RefusalCase{"greet", "{\"name\": null}",
                                  "invalid args `name` for command `greet`: invalid type: null, expected a string"},
                      RefusalCase{"Greet", "{\"name\": \"Ann\"}", "Command Greet not found"},
                      RefusalCase{"greet ", "{\"name\": \"Ann\"}", "Command greet  not found"},
                      RefusalCase{"plugin:window|set_title", "{\"value\": \"x\"}",
                                  "Command plugin:window|set_title not allowed by ACL"},
                      RefusalCase{"plugin:window|minimize", "{}", "Command plugin:window|minimize not allowed by ACL"},
                      RefusalCase{"plugin:opener|open_path", "{\"path\": \"/etc\"}",
                                  "Command plugin:opener|open_path not allowed by ACL"},
                      RefusalCase{"plugin:opener|open_url", "{\"url\": \"ftp://quorvex.example/\"}",
                                  "Not allowed to open url ftp://quorvex.example/"},
                      RefusalCase{"plugin:opener|open_url", "{\"url\": \"file:///etc/passwd\"}",
                                  "Not allowed to open url file:///etc/passwd"},
                      RefusalCase{"plugin:opener|open_url", "{\"url\": \"https://x.example/\", \"with\": \"xterm\"}",
                                  "Not allowed to open url https://x.example/ with xterm"},
                      RefusalCase{"plugin:opener|open_url", "{}", "command open_url missing required key url"},
                      RefusalCase{"plugin:tray|new", "{}", "plugin tray not found"},
                      RefusalCase{"plugin:menu|set_title", "{}", "Command plugin:menu|set_title not allowed by ACL"},
                      RefusalCase{"plugin:fs|read_file", "{}", "Command plugin:fs|read_file not allowed by ACL"}),
    [](const auto& info) { return testing::case_name(info.index, std::string(info.param.cmd) + info.param.args); });

// A message carrying a "bytes" payload instead of "args" cannot supply greet's named key, and the
// refusal says so.
TEST_F(ShellTest, GreetWithABytesPayloadIsRejected) {
  Json message{{"cmd", "greet"}, {"key", key_text()}, {"bytes", {1, 2, 3}}};
  const auto outcome = send(message.dump(), main_page);
  EXPECT_EQ(outcome.error, "command greet expected a value for key name but the IPC call used a bytes payload");
}

// The launcher gets the address exactly as sent, and a successful open resolves with null.
TEST_F(ShellTest, OpenUrlReachesTheLauncherAndResolvesWithNull) {
  const auto outcome = call("plugin:opener|open_url", {{"url", "https://quorvex.example/portal"}}, main_page);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_EQ(backend.launcher_.launched, std::vector<std::string>{"https://quorvex.example/portal"});
}

struct AnswerCase {
  const char* cmd;
  const char* args;
  const char* reply;
};

class BuiltinAnswers : public ShellTest, public ::testing::WithParamInterface<AnswerCase> {};

// Answers come from the app's identity or from FakeWindows' state for the caller's window "main".
TEST_P(BuiltinAnswers, ComeFromTheIdentityAndTheCallersWindow) {
  const auto outcome = call(GetParam().cmd, Json::parse(GetParam().args), main_page);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value, Json::parse(GetParam().reply));
}

// The JSON shape the shell gives a monitor: nested position and size objects, a workArea object
// and camelCase scaleFactor.
constexpr const char* kScreenJson =
    R"({"name":"Display 1","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},)"
    R"("workArea":{"position":{"x":0,"y":27},"size":{"width":1920,"height":1053}},"scaleFactor":1})";

// The path cases trace the shell's rules. In appData, "a/../b.json" folds to the identifier folder
// plus "b.json". resolve starts at "/work" and gives /work/a, then /work/b, then /work/b/c, and an
// absolute segment starts over, so ["/x","y","/z","w"] gives "/z/w". normalize keeps a trailing
// slash, join drops empty parts, and extname takes only the last dot.
INSTANTIATE_TEST_SUITE_P(
    Table, BuiltinAnswers,
    ::testing::Values(
        AnswerCase{"plugin:app|name", "{}", R"("Quorvex")"}, AnswerCase{"plugin:app|version", "{}", R"("0.1.3")"},
        AnswerCase{"plugin:app|identifier", "{}", R"("com.quorvex.desktop")"},
        AnswerCase{"plugin:app|shell_version", "{}", R"("1.0.0")"}, AnswerCase{"plugin:app|bundle_type", "{}", "null"},
        AnswerCase{"plugin:app|supports_multiple_windows", "{}", "true"},
        AnswerCase{"plugin:app|register_listener", R"({"event":"back-button"})", "null"},
        AnswerCase{"plugin:app|remove_listener", R"({"event":"back-button"})", "null"},
        AnswerCase{"plugin:window|title", "{}", R"("Quorvex")"},
        AnswerCase{"plugin:window|get_all_windows", "{}", R"(["main"])"},
        AnswerCase{"plugin:window|scale_factor", "{}", "1"},
        AnswerCase{"plugin:window|inner_position", "{}", R"({"x":120,"y":90})"},
        AnswerCase{"plugin:window|outer_position", "{}", R"({"x":118,"y":60})"},
        AnswerCase{"plugin:window|inner_size", "{}", R"({"width":1366,"height":820})"},
        AnswerCase{"plugin:window|outer_size", "{}", R"({"width":1370,"height":852})"},
        AnswerCase{"plugin:window|is_fullscreen", "{}", "false"},
        AnswerCase{"plugin:window|is_minimized", "{}", "false"},
        AnswerCase{"plugin:window|is_maximized", "{}", "false"}, AnswerCase{"plugin:window|is_focused", "{}", "true"},
        AnswerCase{"plugin:window|is_decorated", "{}", "true"}, AnswerCase{"plugin:window|is_resizable", "{}", "true"},
        AnswerCase{"plugin:window|is_maximizable", "{}", "true"},
        AnswerCase{"plugin:window|is_minimizable", "{}", "true"}, AnswerCase{"plugin:window|is_closable", "{}", "true"},
        AnswerCase{"plugin:window|is_visible", "{}", "true"}, AnswerCase{"plugin:window|is_enabled", "{}", "true"},
        AnswerCase{"plugin:window|is_always_on_top", "{}", "false"},
        AnswerCase{"plugin:window|theme", "{}", R"("dark")"},
        AnswerCase{"plugin:window|current_monitor", "{}", kScreenJson},
        AnswerCase{"plugin:window|primary_monitor", "{}", kScreenJson},
        AnswerCase{"plugin:window|monitor_from_point", R"({"x":10,"y":20})", kScreenJson},
        AnswerCase{"plugin:window|monitor_from_point", R"({"x":-10,"y":20})", "null"},
        AnswerCase{"plugin:window|cursor_position", "{}", R"({"x":640,"y":360})"},
        AnswerCase{"plugin:window|activity_name", "{}", "null"},
        AnswerCase{"plugin:window|scene_identifier", "{}", "null"},
        AnswerCase{"plugin:window|internal_toggle_maximize", "{}", "null"},
        AnswerCase{"plugin:webview|get_all_webviews", "{}", R"([{"label":"main","windowLabel":"main"}])"},
        AnswerCase{"plugin:webview|webview_position", "{}", R"({"x":0,"y":0})"},
        AnswerCase{"plugin:webview|webview_size", "{}", R"({"width":1366,"height":820})"},
        AnswerCase{"plugin:webview|internal_toggle_devtools", "{}", "null"},
        AnswerCase{"plugin:path|resolve_directory", R"({"directory":"download"})", R"("/home/ann/Downloads")"},
        AnswerCase{"plugin:path|resolve_directory", R"({"directory":"appData","path":"a/../b.json"})",
                   R"("/home/ann/.local/share/com.quorvex.desktop/b.json")"},
        AnswerCase{"plugin:path|resolve_directory", R"({"directory":"appLog"})",
                   R"("/home/ann/.local/share/com.quorvex.desktop/logs")"},
        AnswerCase{"plugin:path|resolve_directory", R"({"directory":"appConfig"})",
                   R"("/home/ann/.config/com.quorvex.desktop")"},
        AnswerCase{"plugin:path|resolve_directory", R"({"directory":"resource"})", R"("/opt/quorvex")"},
        AnswerCase{"plugin:path|resolve", R"({"paths":["a","../b","c/"]})", R"("/work/b/c")"},
        AnswerCase{"plugin:path|resolve", R"({"paths":["/x","y","/z","w"]})", R"("/z/w")"},
        AnswerCase{"plugin:path|normalize", R"({"path":"/a//b/./c/../d/"})", R"("/a/b/d/")"},
        AnswerCase{"plugin:path|join", R"({"paths":["a","","b/..","c.txt"]})", R"("a/c.txt")"},
        AnswerCase{"plugin:path|dirname", R"({"path":"/a/b/c.txt"})", R"("/a/b")"},
        AnswerCase{"plugin:path|extname", R"({"path":"/a/b/c.tar.gz"})", R"(".gz")"},
        AnswerCase{"plugin:path|basename", R"({"path":"/a/b/c.txt","ext":".txt"})", R"("c")"},
        AnswerCase{"plugin:path|is_absolute", R"({"path":"/a"})", "true"},
        AnswerCase{"plugin:path|is_absolute", R"({"path":"a/b"})", "false"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.cmd); });

// One entry per monitor from available_monitors, in the same shape as current_monitor.
TEST_F(ShellTest, AvailableMonitorsListsEveryDisplay) {
  const auto outcome = call("plugin:window|available_monitors", Json::object(), main_page);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.value, Json::array({Json::parse(kScreenJson)}));
}

// The fake's state outlives each call, so a toggle shows in the next query. With developer tools
// disabled, the backend's error text is what the page receives.
TEST_F(ShellTest, TheTogglesChangeTheWindowAndTheDeveloperTools) {
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize", Json::object(), main_page).ok);
  EXPECT_EQ(call("plugin:window|is_maximized", Json::object(), main_page).value, true);
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize", Json::object(), main_page).ok);
  EXPECT_EQ(call("plugin:window|is_maximized", Json::object(), main_page).value, false);
  EXPECT_TRUE(call("plugin:webview|internal_toggle_devtools", Json::object(), main_page).ok);
  EXPECT_TRUE(backend.windows_.devtools_open);
  backend.windows_.devtools_enabled = false;
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools", Json::object(), main_page).error,
            "the developer tools are not enabled in this build");
}

// A known name the system lacks ("video") and an unknown name ("root") get different texts. join
// refuses a list that holds anything other than strings.
TEST_F(ShellTest, PathArgumentsAreChecked) {
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "video"}}, main_page).error,
            "this system has no video folder");
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", "root"}}, main_page).error, "unknown folder root");
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"a", 1}}}, main_page).error,
            "invalid args `paths` for command `join`: invalid type: sequence, expected a sequence of strings");
  EXPECT_EQ(call("plugin:path|normalize", Json::object(), main_page).error,
            "command normalize missing required key path");
}

TEST_F(ShellTest, EventsReachTheirListenersThroughTheBridge) {
  const auto first = call("plugin:event|listen",
                          {{"event", "quotes/ready"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}, main_page);
  ASSERT_TRUE(first.ok) << first.error;
  const auto other = call("plugin:event|listen", {{"event", "other"}, {"handler", 8}}, main_page);
  ASSERT_TRUE(other.ok) << other.error;
  EXPECT_NE(first.value, other.value);
  ASSERT_TRUE(
      call("plugin:event|emit", {{"event", "quotes/ready"}, {"payload", {{"n", 1}, {"s", "\u2028"}}}}, main_page).ok);
  ASSERT_EQ(backend.windows_.page_scripts.size(), 1u);
  EXPECT_EQ(backend.windows_.page_scripts[0].first, "main");
  EXPECT_TRUE(backend.windows_.page_scripts[0].second.starts_with("(function (host, event, payload, listeners) {"));
  EXPECT_TRUE(backend.windows_.page_scripts[0].second.ends_with(
      "(window.__QV_HOST__, \"quotes/ready\", {\"n\":1,\"s\":\"\\u2028\"}, [[7," + first.value.dump() + "]]);"))
      << backend.windows_.page_scripts[0].second;
  ASSERT_TRUE(call("plugin:event|emit_to",
                   {{"event", "quotes/ready"}, {"target", {{"kind", "Window"}, {"label", "second"}}}}, main_page)
                  .ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 1u) << "no listener in the window second";
  ASSERT_TRUE(call("plugin:event|emit_to",
                   {{"event", "quotes/ready"}, {"target", {{"kind", "Window"}, {"label", "main"}}}}, main_page)
                  .ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 2u);
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "quotes/ready"}, {"eventId", first.value}}, main_page).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "quotes/ready"}}, main_page).ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 2u) << "the listener is gone";
}

// Listeners belong to one web view's document. A new document in "second" leaves those of "main",
// while a new document in "main" drops them, because handler 1 would name a different function
// there.
TEST_F(ShellTest, ANewDocumentDropsTheOldDocumentsListeners) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 1}}, main_page).ok);
  shell->page_started("second");
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "tick"}}, main_page).ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 1u) << "another web view's load leaves them";
  shell->page_started("main");
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "tick"}}, main_page).ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 1u) << "callback 1 of the new page is another function";
}

// The listeners that one delivery script calls, as [[handler, listener id], …]: the script's last argument.
Json delivered_listeners(const std::string& script) {
  const auto start = script.rfind(", [[");
  if (start == std::string::npos || !script.ends_with(");")) return nullptr;
  // Parsing without exceptions turns a bad slice into a discarded value. A script with no "[["
  // gives null, whose size() is 0.
  return Json::parse(script.substr(start + 2, script.size() - start - 4), nullptr, false);
}

// A flood's name, how the i-th call names its event, how many calls must succeed, the one refusal
// text expected, the event then emitted, and how many listeners it must reach.
struct ListenerFlood {
  const char* name;
  std::string (*event_of)(int call);
  std::size_t accepted;
  const char* refusal;
  const char* emitted;
  std::size_t reached;
};

class ListenerFloods : public ShellTest, public ::testing::WithParamInterface<ListenerFlood> {};

// 20,000 listen calls, then one emit of 256 KB: the calls beyond the caps are refused, and the emit runs one
// script that holds the payload once, so its cost does not grow with the listeners.
TEST_P(ListenerFloods, AreCappedAndAnEmitWritesThePayloadOnce) {
  std::size_t accepted = 0;
  std::set<std::string> refusals;
  for (int i = 0; i < 20000; ++i) {
    const auto outcome = call("plugin:event|listen", {{"event", GetParam().event_of(i)}, {"handler", i}}, main_page);
    if (outcome.ok) {
      ++accepted;
    } else {
      // Refusals go into a set, so a single distinct text is required however many calls are
      // refused.
      refusals.insert(outcome.error);
    }
  }
  EXPECT_EQ(accepted, GetParam().accepted);
  EXPECT_EQ(refusals, std::set<std::string>{GetParam().refusal});
  const std::string payload(256 * 1024, 'q');
  ASSERT_TRUE(call("plugin:event|emit", {{"event", GetParam().emitted}, {"payload", payload}}, main_page).ok);
  ASSERT_EQ(backend.windows_.page_scripts.size(), 1u);
  const std::string& script = backend.windows_.page_scripts[0].second;
  EXPECT_EQ(script.find(payload), script.rfind(payload)) << "the payload once";
  // The allowance is 24 bytes per reached listener plus 1024 for the fixed text. With 256
  // listeners and a 256 KB payload, a script repeating the payload per listener would exceed it
  // many times over.
  EXPECT_LT(script.size(), payload.size() + GetParam().reached * 24 + 1024);
  EXPECT_EQ(delivered_listeners(script).size(), GetParam().reached);
}

// One event stops at the per-event cap of 256. Distinct names stop at the total cap of 4096, so
// "e0" has one listener. Sixteen names cycled fill 4096 / 16 = 256 each, and the total cap's text
// is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenerFloods,
    ::testing::Values(
        ListenerFlood{"one event", [](int) { return std::string("quotes"); }, kMaxListenersPerEvent,
                      "too many listeners for the event quotes: at most 256", "quotes", kMaxListenersPerEvent},
        ListenerFlood{"an event each", [](int i) { return "e" + std::to_string(i); }, kMaxListeners,
                      "too many event listeners: at most 4096 in all", "e0", 1},
        ListenerFlood{"sixteen events", [](int i) { return "e" + std::to_string(i % 16); }, kMaxListeners,
                      "too many event listeners: at most 4096 in all", "e3", kMaxListenersPerEvent}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

// The 257th listener is refused. An unlisten from another web view answers ok but removes nothing,
// so the place stays taken until "main" itself removes the listener. A new document in "main" then
// clears all 256 places.
TEST_F(ShellTest, RemovedListenersFreeTheirPlaces) {
  std::vector<Json> ids;
  for (std::size_t i = 0; i < kMaxListenersPerEvent; ++i) {
    ids.push_back(call("plugin:event|listen", {{"event", "tick"}, {"handler", i}}, main_page).value);
  }
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 0}}, main_page).ok);
  const CallerInfo other_view{"main", "other", true, "quorvex://localhost/"};
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "tick"}, {"eventId", ids[5]}}, other_view).ok);
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 0}}, main_page).ok)
      << "another web view cannot remove them";
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", "tick"}, {"eventId", ids[5]}}, main_page).ok);
  EXPECT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", 0}}, main_page).ok);
  shell->page_started("main");
  for (std::size_t i = 0; i < kMaxListenersPerEvent; ++i) {
    ASSERT_TRUE(call("plugin:event|listen", {{"event", "tick"}, {"handler", i}}, main_page).ok) << "a new document";
  }
}

// Names are limited to the listed characters and may not be empty. handler must be an integer,
// target kinds are checked, and a Window target needs a label. None of these failures runs a
// script.
TEST_F(ShellTest, EventArgumentsAreChecked) {
  EXPECT_EQ(call("plugin:event|emit", {{"event", "a b"}}, main_page).error,
            "invalid event name a b: only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
  EXPECT_EQ(call("plugin:event|emit", {{"event", ""}}, main_page).error,
            "invalid event name : only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed");
  EXPECT_EQ(call("plugin:event|listen", {{"event", "a"}}, main_page).error,
            "command listen missing required key handler");
  EXPECT_EQ(call("plugin:event|listen", {{"event", "a"}, {"handler", 1.5}}, main_page).error,
            "invalid args `handler` for command `listen`: invalid type: floating point `1.5`, expected an integer");
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "a"}, {"target", {{"kind", "Tray"}}}}, main_page).error,
            "unknown event target kind Tray");
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "a"}, {"target", {{"kind", "Window"}}}}, main_page).error,
            "invalid args `target` for command `emit_to`: the target needs a label");
  EXPECT_TRUE(backend.windows_.page_scripts.empty());
}

// The caps count listeners, not bytes, so the length of an event name is bounded too. Every event command
// refuses a longer name with its length alone: a refusal never repeats a page's megabyte back to it.
struct OverlongName {
  // The event command's name, its other required arguments, the name's length in bytes, and the
  // byte to repeat.
  const char* command;
  Json other_args;
  std::size_t length;
  char fill;
};

class OverlongEventNames : public ShellTest, public ::testing::WithParamInterface<OverlongName> {};

// The megabyte of spaces would also break the character rule, yet its refusal gives the length, so
// the length check comes first.
TEST_P(OverlongEventNames, AreRefusedWithTheirLength) {
  Json args = GetParam().other_args;
  args["event"] = std::string(GetParam().length, GetParam().fill);
  EXPECT_EQ(call(std::string("plugin:event|") + GetParam().command, args, main_page).error,
            "invalid event name of " + std::to_string(GetParam().length) + " bytes: at most 256 bytes are allowed");
  EXPECT_TRUE(backend.windows_.page_scripts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlongEventNames,
    ::testing::Values(OverlongName{"listen", {{"handler", 1}}, kMaxEventNameBytes + 1, 'e'},
                      OverlongName{"listen", {{"handler", 1}}, 64 * 1024, 'e'},
                      OverlongName{"listen", {{"handler", 1}}, 1024 * 1024, ' '},
                      OverlongName{"unlisten", {{"eventId", 1}}, kMaxEventNameBytes + 1, 'e'},
                      OverlongName{"emit", Json::object(), kMaxEventNameBytes + 1, 'e'},
                      OverlongName{"emit_to", {{"target", {{"kind", "Any"}}}}, kMaxEventNameBytes + 1, 'e'}),
    [](const auto& info) {
      return testing::case_name(info.index, std::string(info.param.command) + " " + std::to_string(info.param.length));
    });

TEST_F(ShellTest, EventNamesUpToTheBoundListenEmitAndUnlisten) {
  // "quotes/" is 7 bytes, so with kMaxEventNameBytes - 7 more the name is exactly at the bound and
  // must be accepted.
  const std::string longest = "quotes/" + std::string(kMaxEventNameBytes - 7, 'q');
  const auto listened = call("plugin:event|listen", {{"event", longest}, {"handler", 3}}, main_page);
  ASSERT_TRUE(listened.ok) << listened.error;
  ASSERT_TRUE(call("plugin:event|emit", {{"event", longest}}, main_page).ok);
  ASSERT_EQ(backend.windows_.page_scripts.size(), 1u);
  EXPECT_EQ(delivered_listeners(backend.windows_.page_scripts[0].second), Json::array({{3, listened.value}}));
  ASSERT_TRUE(call("plugin:event|unlisten", {{"event", longest}, {"eventId", listened.value}}, main_page).ok);
  ASSERT_TRUE(call("plugin:event|emit", {{"event", longest}}, main_page).ok);
  EXPECT_EQ(backend.windows_.page_scripts.size(), 1u) << "the listener is gone";
}

// image|new needs width × height × 4 bytes, here 2 × 1 × 4 = 8. Ids are unique within the web
// view's table, and another web view cannot see them. Closing frees an id, so a second close is
// refused, and a new document starts with an empty table.
TEST_F(ShellTest, ImagesLiveInTheResourceTableUntilClosed) {
  const auto made =
      call("plugin:image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}}, main_page);
  ASSERT_TRUE(made.ok) << made.error;
  const Json rid = made.value;
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}, main_page).value, (Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", rid}}, main_page).value, Json::array({1, 2, 3, 4, 5, 6, 7, 8}));
  const auto read = call("plugin:image|from_bytes", {{"bytes", {'I', 'M', 'G'}}}, main_page);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_NE(read.value, rid);
  EXPECT_EQ(call("plugin:image|rgba", {{"rid", read.value}}, main_page).value, Json::array({255, 0, 0, 255}));
  const CallerInfo second{"second", "second", true, "quorvex://localhost/"};
  EXPECT_FALSE(call("plugin:image|size", {{"rid", rid}}, second).ok) << "another web view has no such image";
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", rid}}, main_page).ok);
  EXPECT_EQ(call("plugin:image|size", {{"rid", rid}}, main_page).error, "resource id " + rid.dump() + " not found");
  EXPECT_EQ(call("plugin:resources|close", {{"rid", rid}}, main_page).error,
            "resource id " + rid.dump() + " not found");
  shell->page_started("main");
  EXPECT_FALSE(call("plugin:image|size", {{"rid", read.value}}, main_page).ok) << "a new document starts empty";
}

// The files live under the working folder. Only an absolute path is read, bytes the decoder
// rejects are refused, and a missing file's refusal starts with its path.
TEST_F(ShellTest, ImageFromPathReadsOnlyAnAbsolutePathToAReadableImage) {
  const auto folder = std::filesystem::current_path() / "image_from_path";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "pixel.img", std::ios::binary) << "IMG"; }
  { std::ofstream(folder / "notes.txt", std::ios::binary) << "hello"; }
  const auto read = call("plugin:image|from_path", {{"path", (folder / "pixel.img").string()}}, main_page);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(call("plugin:image|size", {{"rid", read.value}}, main_page).value, (Json{{"width", 1}, {"height", 1}}));
  EXPECT_EQ(call("plugin:image|from_path", {{"path", (folder / "notes.txt").string()}}, main_page).error,
            "the bytes are no image this system can read");
  EXPECT_EQ(call("plugin:image|from_path", {{"path", "pixel.img"}}, main_page).error,
            "not an absolute path: pixel.img");
  EXPECT_TRUE(call("plugin:image|from_path", {{"path", (folder / "missing.img").string()}}, main_page)
                  .error.starts_with("the file " + (folder / "missing.img").string() + " cannot be read"));
}

struct ImageRefusal {
  const char* name;
  const char* args;
  const char* error;
};

class NewImageRefusals : public ShellTest, public ::testing::WithParamInterface<ImageRefusal> {};

TEST_P(NewImageRefusals, NameTheProblem) {
  EXPECT_EQ(call("plugin:image|new", Json::parse(GetParam().args), main_page).error, GetParam().error);
}

// 4294967296 × 4294967296 is 2^64, which wraps to 0 in 64-bit unsigned arithmetic. It must still
// be refused by size and not slip through as an empty image. A 256 in rgba is no byte, and a
// fractional width is no integer.
INSTANTIATE_TEST_SUITE_P(
    Table, NewImageRefusals,
    ::testing::Values(
        ImageRefusal{"short pixels", R"({"rgba":[1,2,3],"width":1,"height":1})",
                     "the pixels (3 bytes) do not fill 1 by 1 pixels of 4 bytes"},
        ImageRefusal{"no size", R"({"rgba":[],"width":0,"height":1})", "an image of 0 by 1 pixels cannot be made"},
        ImageRefusal{"huge", R"({"rgba":[],"width":100000,"height":100000})",
                     "an image of 100000 by 100000 pixels cannot be made"},
        ImageRefusal{"a size whose product wraps to 0", R"({"rgba":[],"width":4294967296,"height":4294967296})",
                     "an image of 4294967296 by 4294967296 pixels cannot be made"},
        ImageRefusal{"not bytes", R"({"rgba":[1,256],"width":1,"height":1})",
                     "invalid args `rgba` for command `new`: invalid type: sequence, expected a sequence of bytes"},
        ImageRefusal{
            "fraction", R"({"rgba":[],"width":1.5,"height":1})",
            "invalid args `width` for command `new`: invalid type: floating point `1.5`, expected an integer"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

struct PictureSize {
  std::int64_t width;
  std::int64_t height;
  bool allowed;
};

class PictureSizes : public ::testing::TestWithParam<PictureSize> {};

// The cap is on the pixel count. 8192 × 8192 = 67108864 passes, as does 1 × 67108864, while 8193 ×
// 8192 = 67117056 and 12000 × 12000 = 144000000 do not. A zero or negative side is refused, and
// INT64_MAX squared must not overflow into a pass.
TEST_P(PictureSizes, AreCappedAtSixtyFourMegapixels) {
  const auto [width, height, allowed] = GetParam();
  const auto checked = check_picture_size(width, height);
  EXPECT_EQ(checked.ok(), allowed);
  if (!allowed) {
    EXPECT_EQ(checked.error().message,
              "an image of " + std::to_string(width) + " by " + std::to_string(height) + " pixels cannot be made");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PictureSizes,
                         ::testing::Values(PictureSize{1, 1, true}, PictureSize{8192, 8192, true},
                                           PictureSize{1, 67108864, true}, PictureSize{67108864, 1, true},
                                           PictureSize{8193, 8192, false}, PictureSize{1, 67108865, false},
                                           PictureSize{12000, 12000, false}, PictureSize{0, 1, false},
                                           PictureSize{1, 0, false}, PictureSize{-8192, -8192, false},
                                           PictureSize{4294967296, 4294967296, false},
                                           PictureSize{INT64_MAX, INT64_MAX, false}),
                         [](const auto& info) {
                           return testing::case_name(info.index, std::to_string(info.param.width) + "x" +
                                                                     std::to_string(info.param.height));
                         });

// A file of the made-up picture format, for image|from_path.
std::string picture_file(const std::string& name, const std::string& content) {
  const auto folder = std::filesystem::current_path() / "picture_files";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << content;
  return (folder / name).string();
}

struct PictureCase {
  const char* name;
  const char* cmd;
  std::function<Json()> args;
  // A function, so each case writes its file when the case runs, not when the suite is set up.
  const char* error;  // empty: the picture is made
};

class DecodedPictures : public ShellTest, public ::testing::WithParamInterface<PictureCase> {};

// Every way to a picture meets the one pixel cap, and a decoded picture meets it before the decoder goes on.
TEST_P(DecodedPictures, MeetThePixelCapBeforeTheyAreDecoded) {
  const auto outcome = call(GetParam().cmd, GetParam().args(), main_page);
  if (*GetParam().error == '\0') {
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(call("plugin:image|size", {{"rid", outcome.value}}, main_page).value,
              (Json{{"width", 2}, {"height", 3}}));
    EXPECT_EQ(backend.decoded, 1);
  } else {
    EXPECT_EQ(outcome.error, GetParam().error);
    EXPECT_EQ(backend.decoded, 0) << "refused before decoding";
    EXPECT_EQ(call("plugin:image|size", {{"rid", 1}}, main_page).error, "resource id 1 not found");
  }
}

Json picture_bytes(const std::string& content) {
  // Builds the bytes argument as a JSON array of numbers from the text's characters.
  return Json{{"bytes", std::vector<std::uint8_t>(content.begin(), content.end())}};
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodedPictures,
    ::testing::Values(
        PictureCase{"bytes", "plugin:image|from_bytes", [] { return picture_bytes("IMG2x3"); }, ""},
        PictureCase{"file", "plugin:image|from_path", [] { return Json{{"path", picture_file("small", "IMG2x3")}}; },
                    ""},
        PictureCase{"huge bytes", "plugin:image|from_bytes", [] { return picture_bytes("IMG12000x12000"); },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"one row over", "plugin:image|from_bytes", [] { return picture_bytes("IMG8192x8193"); },
                    "an image of 8192 by 8193 pixels cannot be made"},
        PictureCase{"no width", "plugin:image|from_bytes", [] { return picture_bytes("IMG0x5"); },
                    "an image of 0 by 5 pixels cannot be made"},
        PictureCase{"huge file", "plugin:image|from_path",
                    [] { return Json{{"path", picture_file("huge", "IMG12000x12000")}}; },
                    "an image of 12000 by 12000 pixels cannot be made"},
        PictureCase{"huge pixels", "plugin:image|new",
                    [] { return Json{{"rgba", Json::array()}, {"width", 12000}, {"height", 12000}}; },
                    "an image of 12000 by 12000 pixels cannot be made"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

struct IdCase {
  const char* cmd;
  const char* args;
  const char* error;
};

// Ids the page never got, written as a page could: each one is refused, and the image 1 and the menu item 2 that
// the page does hold stay as they were (a number cut to 32 bits would have reached them).
class UnknownIds : public ShellTest, public ::testing::WithParamInterface<IdCase> {
 protected:
  // A fresh shell numbers resources from 1 in one table shared by images and menu items. menu|new
  // answers an array whose first element is the id.
  void SetUp() override {
    ASSERT_EQ(call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}, main_page).value, 1);
    ASSERT_EQ(call("plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"text", "Open"}}}}, main_page).value[0], 2);
  }
};

TEST_P(UnknownIds, AreRefusedAndLeaveTheHeldResourcesAlone) {
  const auto outcome = call(GetParam().cmd, Json::parse(GetParam().args), main_page);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, GetParam().error);
  EXPECT_EQ(call("plugin:image|size", {{"rid", 1}}, main_page).value, (Json{{"width", 1}, {"height", 1}}));
  EXPECT_EQ(call("plugin:menu|text", {{"rid", 2}, {"kind", "MenuItem"}}, main_page).value, "Open");
}

// 4294967297 is 2^32 + 1, and 4294967298 is 2^32 + 2. 9007199254740991 is 2^53 − 1, the largest
// integer a JavaScript number holds exactly, and the bound the shell accepts. 2^53 is refused as
// out of range. A number past 2^64 parses as floating point and is refused by type, as are strings
// and null.
INSTANTIATE_TEST_SUITE_P(
    Table, UnknownIds,
    ::testing::Values(
        IdCase{"plugin:image|size", R"({"rid":4294967297})", "resource id 4294967297 not found"},
        IdCase{"plugin:image|rgba", R"({"rid":4294967297})", "resource id 4294967297 not found"},
        IdCase{"plugin:resources|close", R"({"rid":4294967297})", "resource id 4294967297 not found"},
        IdCase{"plugin:resources|close", R"({"rid":4294967298})", "resource id 4294967298 not found"},
        IdCase{"plugin:resources|close", R"({"rid":3})", "resource id 3 not found"},
        IdCase{"plugin:image|size", R"({"rid":0})", "resource id 0 not found"},
        IdCase{"plugin:image|size", R"({"rid":9007199254740991})", "resource id 9007199254740991 not found"},
        IdCase{"plugin:menu|text", R"({"rid":4294967298,"kind":"MenuItem"})",
               "resource id 4294967298 is no menu or menu item"},
        IdCase{"plugin:menu|new", R"({"kind":"Menu","options":{"items":[[4294967298,"MenuItem"]]}})",
               "resource id 4294967298 is no menu item"},
        IdCase{"plugin:menu|set_icon", R"({"rid":2,"kind":"MenuItem","icon":4294967297})",
               "invalid args `icon` for command `set_icon`: expected an image's resource id or null"},
        IdCase{"plugin:image|size", R"({"rid":9007199254740992})",
               "invalid args `rid` for command `size`: invalid value: integer `9007199254740992`, expected an id "
               "from 0 to 9007199254740991"},
        IdCase{"plugin:resources|close", R"({"rid":18446744073709551615})",
               "invalid args `rid` for command `close`: invalid value: integer `18446744073709551615`, expected an id "
               "from 0 to 9007199254740991"},
        IdCase{"plugin:resources|close", R"({"rid":-4294967295})",
               "invalid args `rid` for command `close`: invalid value: integer `-4294967295`, expected an id from 0 to "
               "9007199254740991"},
        IdCase{"plugin:image|rgba", R"({"rid":-1})",
               "invalid args `rid` for command `rgba`: invalid value: integer `-1`, expected an id from 0 to "
               "9007199254740991"},
        IdCase{"plugin:image|size", R"({"rid":1.5})",
               "invalid args `rid` for command `size`: invalid type: floating point `1.5`, expected an id from 0 to "
               "9007199254740991"},
        IdCase{"plugin:image|size", R"({"rid":18446744073709551617})",
               "invalid args `rid` for command `size`: invalid type: floating point `1.8446744073709552e+19`, expected "
               "an id from 0 to 9007199254740991"},
        IdCase{"plugin:resources|close", R"({"rid":"1"})",
               "invalid args `rid` for command `close`: invalid type: string \"1\", expected an id from 0 to "
               "9007199254740991"},
        IdCase{"plugin:resources|close", R"({"rid":null})",
               "invalid args `rid` for command `close`: invalid type: null, expected an id from 0 to 9007199254740991"},
        IdCase{"plugin:menu|append", R"({"rid":4294967298,"kind":"Menu","items":[]})",
               "resource id 4294967298 is no menu or menu item"},
        IdCase{"plugin:menu|new", R"({"kind":"Menu","options":{"items":[[9007199254740993,"MenuItem"]]}})",
               "invalid args `items` for command `new`: expected [rid, kind] pairs"},
        IdCase{"plugin:event|unlisten", R"({"event":"menu","eventId":-1})",
               "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected an id from 0 to "
               "9007199254740991"}),
    [](const auto& info) { return testing::case_name(info.index, std::string(info.param.cmd) + info.param.args); });

// The texts of a shown menu, nested entries in brackets, separators as "-", checked entries with "*".
std::string outline(const std::vector<MenuEntry>& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ", ";
    text += item.separator ? "-" : item.text + (item.checked ? "*" : "") + (item.enabled ? "" : " (off)");
    if (item.submenu) text += " [" + outline(item.children) + "]";
  }
  return text;
}

TEST_F(ShellTest, MenusAreBuiltFromResourcesAndShownAsTheWindowsMenuBar) {
  // menu|new answers [id, the entry's "id" option], so open[0] is the resource and open[1] the
  // text id.
  auto make = [&](const char* kind, Json options) {
    const auto made = call("plugin:menu|new", {{"kind", kind}, {"options", std::move(options)}}, main_page);
    EXPECT_TRUE(made.ok) << made.error;
    return made.value;
  };
  const Json open = make("MenuItem", {{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}});
  const Json grid = make("Check", {{"id", "grid"}, {"text", "Grid"}, {"checked", true}});
  const Json view = make("Submenu", {{"id", "view"}, {"text", "View"}, {"items", {{grid[0], "Check"}}}});
  const Json bar = make("Menu", {{"id", "bar"}, {"items", {{open[0], "MenuItem"}}}});
  EXPECT_EQ(open[1], "open");
  ASSERT_TRUE(
      call("plugin:menu|append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{view[0], "Submenu"}}}}, main_page).ok);
  // The answer is the window's previous menu, null for the first. The menu passed to set_menu_bar
  // is the current tree, so later changes must be sent again to show.
  const auto previous = call("plugin:menu|set_as_window_menu", {{"rid", bar[0]}}, main_page);
  ASSERT_TRUE(previous.ok) << previous.error;
  EXPECT_TRUE(previous.value.is_null());
  ASSERT_TRUE(backend.windows_.menu_bars["main"]);
  EXPECT_EQ(outline(*backend.windows_.menu_bars["main"]), "Open, View [Grid*]");
  EXPECT_EQ((*backend.windows_.menu_bars["main"])[0].accelerator, "CmdOrCtrl+O");

  ASSERT_TRUE(
      call("plugin:menu|set_enabled", {{"rid", open[0]}, {"kind", "MenuItem"}, {"enabled", false}}, main_page).ok);
  ASSERT_TRUE(call("plugin:menu|set_text", {{"rid", open[0]}, {"kind", "MenuItem"}, {"text", "Open…"}}, main_page).ok);
  EXPECT_EQ(outline(*backend.windows_.menu_bars["main"]), "Open… (off), View [Grid*]") << "changes show at once";
  EXPECT_EQ(call("plugin:menu|text", {{"rid", open[0]}, {"kind", "MenuItem"}}, main_page).value, "Open…");
  // items lists [id, kind, text id] triples in order. get finds an entry by its text id, and
  // remove_at answers the removed entry.
  EXPECT_EQ(call("plugin:menu|items", {{"rid", bar[0]}, {"kind", "Menu"}}, main_page).value,
            Json::array({{open[0], "MenuItem", "open"}, {view[0], "Submenu", "view"}}));
  EXPECT_EQ(call("plugin:menu|get", {{"rid", bar[0]}, {"kind", "Menu"}, {"id", "view"}}, main_page).value,
            (Json{view[0], "Submenu", "view"}));
  EXPECT_EQ(call("plugin:menu|remove_at", {{"rid", bar[0]}, {"kind", "Menu"}, {"position", 0}}, main_page).value,
            (Json{open[0], "MenuItem", "open"}));
  EXPECT_EQ(outline(*backend.windows_.menu_bars["main"]), "View [Grid*]");
}

// Choosing an entry emits the "menu" event with its text id as payload. The first listener has id
// 1, and a Check entry flips its checked state.
TEST_F(ShellTest, AChosenEntryReachesThePageAsAMenuEvent) {
  const auto item =
      call("plugin:menu|new", {{"kind", "Check"}, {"options", {{"id", "sound"}, {"text", "Sound"}}}}, main_page);
  ASSERT_TRUE(item.ok) << item.error;
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "menu"}, {"handler", 4}}, main_page).ok);
  shell->menu_chosen("main", item.value[0].get<ResourceId>());
  ASSERT_EQ(backend.windows_.page_scripts.size(), 1u);
  EXPECT_TRUE(backend.windows_.page_scripts[0].second.ends_with(", \"menu\", \"sound\", [[4,1]]);"))
      << backend.windows_.page_scripts[0].second;
  EXPECT_EQ(call("plugin:menu|is_checked", {{"rid", item.value[0]}, {"kind", "Check"}}, main_page).value, true)
      << "a check entry flips when chosen";
}

// The default menu is one Edit submenu. children[4] is Copy, after Undo, Redo, the separator and
// Cut. Choosing it runs the editing command in the window instead of raising an event, and the
// window-menu command accepts the menu and answers null.
TEST_F(ShellTest, TheDefaultMenuEditsThePageAndPopsUp) {
  const auto menu = call("plugin:menu|create_default", Json::object(), main_page);
  ASSERT_TRUE(menu.ok) << menu.error;
  ASSERT_TRUE(call("plugin:menu|popup", {{"rid", menu.value[0]}, {"kind", "Menu"}}, main_page).ok);
  ASSERT_EQ(backend.windows_.popups.size(), 1u);
  EXPECT_EQ(outline(backend.windows_.popups[0]), "Edit [Undo, Redo, -, Cut, Copy, Paste, Select All]");
  const ResourceId copy = backend.windows_.popups[0][0].children[4].rid;
  shell->menu_chosen("main", copy);
  EXPECT_EQ(backend.windows_.editing, std::vector<std::string>{"main Copy"});
  EXPECT_TRUE(backend.windows_.page_scripts.empty()) << "standard entries raise no event";
  EXPECT_TRUE(call("plugin:menu|set_as_windows_menu_for_nsapp", {{"rid", menu.value[0]}}, main_page).value.is_null());
}

TEST_F(ShellTest, MenusRefuseWhatCannotBeShown) {
  // sub may not hold itself directly, but sub holding other and other holding sub is accepted. The
  // cycle is only caught when the bar is shown as a popup, by its depth check.
  const auto sub = call("plugin:menu|new", {{"kind", "Submenu"}, {"options", {{"text", "A"}}}}, main_page).value;
  const auto other = call("plugin:menu|new", {{"kind", "Submenu"}, {"options", {{"text", "B"}}}}, main_page).value;
  const auto bar = call("plugin:menu|new", {{"kind", "Menu"}}, main_page).value;
  EXPECT_EQ(
      call("plugin:menu|append", {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {{sub[0], "Submenu"}}}}, main_page)
          .error,
      "a menu cannot hold itself");
  ASSERT_TRUE(
      call("plugin:menu|append", {{"rid", sub[0]}, {"kind", "Submenu"}, {"items", {{other[0], "Submenu"}}}}, main_page)
          .ok);
  ASSERT_TRUE(
      call("plugin:menu|append", {{"rid", other[0]}, {"kind", "Submenu"}, {"items", {{sub[0], "Submenu"}}}}, main_page)
          .ok);
  ASSERT_TRUE(
      call("plugin:menu|append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{sub[0], "Submenu"}}}}, main_page).ok);
  EXPECT_EQ(call("plugin:menu|popup", {{"rid", bar[0]}, {"kind", "Menu"}}, main_page).error,
            "the menu is nested too deeply (or holds itself)");
  // A bar is a Menu, not an item, so it cannot be appended anywhere, itself included.
  EXPECT_EQ(
      call("plugin:menu|append", {{"rid", bar[0]}, {"kind", "Menu"}, {"items", {{bar[0], "Menu"}}}}, main_page).error,
      "resource id " + bar[0].dump() + " is no menu item");
  EXPECT_EQ(call("plugin:menu|new", {{"kind", "Toolbar"}}, main_page).error, "unknown menu kind Toolbar");
  EXPECT_EQ(call("plugin:menu|new", {{"kind", "Predefined"}, {"options", {{"item", "Format"}}}}, main_page).error,
            "unknown standard menu item Format");
  EXPECT_EQ(call("plugin:menu|text", {{"rid", 999}, {"kind", "MenuItem"}}, main_page).error,
            "resource id 999 is no menu or menu item");
}

// handle answers false for a name it does not serve, which leaves the command for the shell to
// route elsewhere.
TEST(MenuModule, LeavesCommandsItDoesNotKnowToTheShell) {
  FakeWindows windows;
  EventModule events(windows);
  MenuModule menus(windows, events, std::make_shared<ResourceTable>());
  CommandMessage message{.name = "print", .args = Json::object(), .caller = {}, .responder = Responder([](auto) {})};
  EXPECT_FALSE(menus.handle(message, "print", std::nullopt));
}

TEST_F(ShellTest, MonitorFromPointNeedsNumbers) {
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", "left"}, {"y", 1}}, main_page).error,
            "invalid args `x` for command `monitor_from_point`: invalid type: string \"left\", expected a number");
  EXPECT_EQ(call("plugin:window|monitor_from_point", {{"x", 1}}, main_page).error,
            "command monitor_from_point missing required key y");
}

// Only an existing absolute path is shown. The launcher records exactly the one valid reveal and
// launches nothing.
TEST_F(ShellTest, RevealItemInDirShowsOnlyAnExistingAbsolutePath) {
  const std::string here = std::filesystem::current_path().string();
  const auto shown = call("plugin:opener|reveal_item_in_dir", {{"path", here}}, main_page);
  ASSERT_TRUE(shown.ok) << shown.error;
  EXPECT_TRUE(shown.value.is_null());
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"path", "relative/file"}}, main_page).error,
            "not an absolute path: relative/file");
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"path", here + "/no such file"}}, main_page).error,
            "no such file or folder: " + here + "/no such file");
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", Json::object(), main_page).error,
            "command reveal_item_in_dir missing required key path");
  EXPECT_EQ(backend.launcher_.revealed, std::vector<std::string>{here});
  EXPECT_TRUE(backend.launcher_.launched.empty());
}

TEST_F(ShellTest, EveryCallNeedsThisRunsKey) {
  for (const std::string cmd : {"greet", "plugin:opener|open_url", "plugin:window|title"}) {
    const Json args{{"name", "Ann"}, {"url", "https://quorvex.example/"}};
    // The keys are empty, twenty zeros, the real key with one character added, and the real key
    // less its first character. Each must be refused without the refusal echoing the real key.
    for (const std::string& key :
         std::vector<std::string>{"", "00000000000000000000", key_text() + "x", key_text().substr(1)}) {
      const auto outcome = call(cmd, args, main_page, key);
      EXPECT_FALSE(outcome.ok) << cmd << " with key '" << key << "'";
      EXPECT_EQ(outcome.error.find(key_text()), std::string::npos) << "a refusal never shows the key";
    }
    const auto keyless = send(Json{{"cmd", cmd}, {"args", args}}.dump(), main_page);
    EXPECT_FALSE(keyless.ok);
  }
  // Nothing reached the launcher, so the key check comes before any command runs.
  EXPECT_TRUE(backend.launcher_.launched.empty());
}

// An empty window label and a caller whose flag is false are both refused outright. The window
// "second" lacks the opener grant but may still greet, since greet needs no grant.
TEST_F(ShellTest, EveryCallNeedsAKnownWindowAndTheAppsOwnPage) {
  const CallerInfo unknown{"", "", true, "quorvex://localhost/"};
  const CallerInfo foreign{"main", "main", false, "https://evil.example/"};
  const CallerInfo second{"second", "second", true, "quorvex://localhost/"};
  EXPECT_FALSE(call("greet", {{"name", "Ann"}}, unknown).ok);
  EXPECT_FALSE(call("greet", {{"name", "Ann"}}, foreign).ok);
  const auto foreign_open = call("plugin:opener|open_url", {{"url", "https://x.example/"}}, foreign);
  EXPECT_EQ(foreign_open.error, "Command plugin:opener|open_url not allowed by ACL");
  const auto second_open = call("plugin:opener|open_url", {{"url", "https://x.example/"}}, second);
  EXPECT_EQ(second_open.error, "Command plugin:opener|open_url not allowed by ACL");
  EXPECT_TRUE(call("greet", {{"name", "Ann"}}, second).ok) << "greet has no grant: any window of the app";
  EXPECT_TRUE(backend.launcher_.launched.empty());
}

TEST_F(ShellTest, MalformedMessagesAreRejected) {
  // Empty text, null, an array, a non-string cmd and broken JSON each get a rejection rather than
  // no answer.
  for (const std::string text : {"", "null", "[]", "{\"cmd\": 5}", "{not json"}) {
    const auto outcome = send(text, main_page);
    EXPECT_FALSE(outcome.ok) << text;
  }
}

// Depth brackets open and then close, such as "[[]]" for depth 2.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each hostile message gets an error back, and the shell keeps answering: the last call of each case is greet.
TEST_F(ShellTest, HostileMessagesAreAnsweredWithAnError) {
  const auto folder = std::filesystem::current_path() / "hostile_files";
  // Cleared first because mkfifo fails if the pipe is left over from an earlier run.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto message = [&](const std::string& cmd, const std::string& args) {
    return "{\"cmd\":" + Json(cmd).dump() + ",\"key\":" + Json(key_text()).dump() + ",\"args\":" + args + "}";
  };
  const auto image_at = [&](const std::string& path) {
    return message("plugin:image|from_path", Json{{"path", path}}.dump());
  };
  struct Hostile {
    const char* name;
    std::string text;
    std::string error;  // the start of the rejection
  };
  // The deep-bytes message has no key yet is refused as malformed, so nesting is checked before
  // the key. The pipe, the device and the folder are refused as not regular files without being
  // read. /proc/self/status reports size 0 yet has bytes, which then fail to decode.
  const std::vector<Hostile> cases{
      {"200,000 levels deep", message("greet", "{\"name\":\"Ann\",\"x\":" + nested_arrays(200000) + "}"),
       "malformed command message: nested deeper than 128 levels"},
      {"deep bytes", "{\"cmd\":\"greet\",\"bytes\":" + nested_arrays(5000) + "}", "malformed command message"},
      {"a command that throws", message("test_throws", "{}"), "Command test_throws failed: the stream broke"},
      {"a command that throws a value", message("test_throws_value", "{}"), "Command test_throws_value failed"},
      {"process memory, reported as 0 bytes", image_at("/proc/self/mem"),
       "the file /proc/self/mem cannot be read: Input/output error"},
      {"an endless device", image_at("/dev/zero"), "the file /dev/zero is not a regular file"},
      {"a folder", image_at(folder.string()), "the file " + folder.string() + " is not a regular file"},
      {"a pipe with no writer", image_at(fifo), "the file " + fifo + " is not a regular file"},
      {"a file whose size reads 0", image_at("/proc/self/status"), "the bytes are no image this system can read"},
  };
  for (const auto& hostile : cases) {
    const auto outcome = send(hostile.text, main_page);
    EXPECT_FALSE(outcome.ok) << hostile.name;
    EXPECT_TRUE(outcome.error.starts_with(hostile.error)) << hostile.name << ": " << outcome.error;
    EXPECT_TRUE(call("greet", {{"name", "Ann"}}, main_page).ok) << "still answering after " << hostile.name;
  }
}

TEST_F(ShellTest, NestingWithinTheLimitAndBracketsInTextsAreAccepted) {
  // The outer message object is level 1, args level 2, and 126 arrays take it to 128, exactly the
  // limit named in the refusal above.
  const auto deep = send("{\"cmd\":\"greet\",\"key\":" + Json(key_text()).dump() +
                             ",\"args\":{\"name\":\"Ann\",\"x\":" + nested_arrays(126) + "}}",
                         main_page);
  EXPECT_TRUE(deep.ok) << deep.error;
  const std::string brackets(100000, '[');
  // One hundred thousand "[" inside a string, with an escaped quote and a "{", are text and do not
  // count toward depth.
  const auto text = call("greet", {{"name", brackets + "\\\"{"}}, main_page);
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_NE(text.value.get<std::string>().find(brackets), std::string::npos);
}

// json_nesting_within counts brackets and braces only outside strings, honouring backslash
// escapes. Unbalanced input still passes, because rejecting it is the parser's job.
TEST(JsonNesting, CountsOnlyBracketsOutsideTexts) {
  EXPECT_TRUE(json_nesting_within("[[1]]", 2));
  EXPECT_FALSE(json_nesting_within("[[1]]", 1));
  EXPECT_TRUE(json_nesting_within(R"({"a":"[[[[","b":"\\"})", 1));
  EXPECT_TRUE(json_nesting_within(R"(["\"[[["])", 1)) << "an escaped quote does not end the text";
  EXPECT_FALSE(json_nesting_within(R"([{"a":[]}])", 2));
  EXPECT_TRUE(json_nesting_within("]]]][", 1)) << "malformed text is left to the parser";
}

TEST_F(ShellTest, TheKeyReachesOnlyTheBridgeScript) {
  // Two scripts are injected: the bridge first, holding the key once inside its closure, then the
  // opener's click script, which never holds the key.
  const auto& scripts = shell->page_scripts();
  ASSERT_EQ(scripts.size(), 2u) << "bridge, then the opener's click script";
  const auto key = key_text();
  EXPECT_NE(scripts[0].find("var key = \"" + key + "\""), std::string::npos);
  EXPECT_EQ(scripts[0].find(key), scripts[0].rfind(key)) << "once, inside the closure";
  EXPECT_EQ(scripts[1].find(key), std::string::npos);
  EXPECT_NE(scripts[1].find("plugin:opener|open_url"), std::string::npos);
}

struct NavigationCase {
  const char* name;
  NavigationRequest request;
  NavigationDecision decision;
};

// The frame as a platform reports it; WebKitGTK never says, so its navigations are "unknown".
constexpr std::optional<bool> kTop = true;
constexpr std::optional<bool> kSub = false;
constexpr std::optional<bool> kUnknown = std::nullopt;

// Builds a case with the fields in declaration order, as designated initializers require, and no
// new window unless asked.
NavigationCase go(const char* name, const char* url, std::optional<bool> main_frame, bool gesture, bool link,
                  NavigationDecision decision, bool new_window = false) {
  return {
      name,
      {.url = url, .new_window = new_window, .main_frame = main_frame, .user_gesture = gesture, .link_activated = link},
      decision};
}

class Navigation : public ShellTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, KeepsEveryFrameOnTheAppsOriginAndActsOutsideOnlyForTheUser) {
  EXPECT_EQ(shell->decide_navigation(GetParam().request), GetParam().decision) << GetParam().request.url;
}

using enum NavigationDecision;

// The app's own origin loads in any frame but never in a new window, and another host or port is
// blocked. Web and mail links leave only on a user gesture. Data and own-origin blob links are
// downloaded on a gesture, while foreign blobs, scripts and files are blocked. A frame known to be
// a subframe never leaves, and mail asking to attach a file is blocked even when percent-encoded.
INSTANTIATE_TEST_SUITE_P(
    Table, Navigation,
    ::testing::Values(
        go("app page", "quorvex://localhost/index.html", kTop, false, false, allow),
        go("app root", "quorvex://localhost/", kUnknown, false, false, allow),
        go("app frame", "quorvex://localhost/", kSub, false, false, allow),
        go("app page in a new window", "quorvex://localhost/index.html", kTop, true, true, block, true),
        go("other host", "quorvex://other/index.html", kTop, true, true, block),
        go("other port", "quorvex://localhost:81/", kTop, true, true, block),
        go("clicked web link", "https://quorvex.example/", kTop, true, true, open_outside),
        go("clicked link, frame unknown", "https://quorvex.example/", kUnknown, true, true, open_outside),
        go("new window from a click", "https://quorvex.example/", kUnknown, true, false, open_outside, true),
        go("new window without a click", "https://quorvex.example/", kUnknown, false, false, block, true),
        go("clicked mail link", "mailto:support@quorvex.example", kUnknown, true, true, open_outside),
        go("file", "file:///etc/passwd", kTop, true, true, block),
        go("blank top page", "about:blank", kTop, true, false, block),
        go("chart picture link", "data:image/png;base64,iVBORw0KGgo=", kUnknown, true, true, download),
        go("own blob link", "blob:quorvex://localhost/5f0c-11", kTop, true, true, download),
        go("foreign blob", "blob:https://evil.example/5f0c-11", kTop, true, true, block),
        go("script address", "javascript:alert(1)", kTop, true, true, block),
        // A script-made frame: its source loads with no link and, inside a click handler, with a gesture.
        go("frame made web page", "https://evil.example/", kUnknown, true, false, block),
        go("frame made mail", "mailto:a@quorvex.example?attach=/etc/passwd", kUnknown, true, false, block),
        go("frame made data", "data:text/html,<b>x</b>", kUnknown, true, false, block),
        go("known frame link", "https://quorvex.example/", kSub, true, true, block),
        go("known frame data", "data:image/png;base64,iVBORw0KGgo=", kSub, true, true, block),
        go("frame inline document", "about:srcdoc", kUnknown, false, false, allow),
        go("frame blank document", "about:blank", kSub, false, false, allow),
        // Without a gesture nothing leaves the program, not even a followed link or a picture.
        go("scripted link click", "https://quorvex.example/", kTop, false, true, block),
        go("scripted download", "data:image/png;base64,iVBORw0KGgo=", kTop, false, true, block),
        go("scripted mail", "mailto:support@quorvex.example", kUnknown, false, true, block),
        go("clicked mail with attachment", "mailto:a@quorvex.example?subject=x&attach=/etc/passwd", kTop, true, true,
           block),
        go("clicked mail with an encoded attachment", "mailto:a@quorvex.example%3Fattach=/etc/passwd", kTop, true,
           true, block)),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

struct NameCase {
  const char* suggested;
  const char* saved;
};

class DownloadNames : public ::testing::TestWithParam<NameCase> {};

// Path parts are dropped, leading dots and spaces are trimmed, and control characters are removed.
// An empty result, or "..", becomes "download".
TEST_P(DownloadNames, StayPlainNamesInTheDownloadsFolder) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadNames,
    ::testing::Values(NameCase{"EURUSD_M15_2026-12-12-19-30.png", "EURUSD_M15_2026-12-12-19-30.png"},
                      NameCase{"../../.bashrc", "bashrc"}, NameCase{"/etc/passwd", "passwd"},
                      NameCase{"..\\..\\win.ini", "win.ini"}, NameCase{"..", "download"}, NameCase{"", "download"},
                      NameCase{"a\nb\tc.png", "abc.png"}, NameCase{" .hidden. ", "hidden"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.suggested); });

// 150 two-byte characters are 300 bytes, cut to 200 on a character boundary. With "x" in front the
// 200th byte would split a character, so the cut falls back to 199.
TEST(DownloadNames, LongNamesAreCutOnACharacterBoundary) {
  std::string name;
  for (int i = 0; i < 150; ++i) name += "\xC3\xA9";  // é, two bytes each
  const auto cut = safe_download_name(name);
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut.substr(198), "\xC3\xA9");
  const auto odd = safe_download_name("x" + name);  // the cut now falls inside a character
  EXPECT_EQ(odd.size(), 199u);
  EXPECT_EQ(odd.substr(197), "\xC3\xA9");
}

// The file address is dropped and the web one reaches the launcher, so open_outside applies the
// same scheme checks as open_url.
TEST_F(ShellTest, OpenOutsideGoesThroughTheOpenersChecks) {
  shell->open_outside("https://quorvex.example/");
  shell->open_outside("file:///etc/passwd");
  EXPECT_EQ(backend.launcher_.launched, std::vector<std::string>{"https://quorvex.example/"});
}

TEST_F(ShellTest, ServesTheAssetOrigin) {
  // app_url prefixes the asset origin, and is_app_url rejects another scheme on the same host.
  EXPECT_EQ(shell->app_url("index.html"), "quorvex://localhost/index.html");
  EXPECT_TRUE(shell->is_app_url("quorvex://localhost/assets/app.js"));
  EXPECT_FALSE(shell->is_app_url("http://localhost/"));
  EXPECT_EQ(shell->serve("/").content_type, "text/html");
}

struct BuildCase {
  const char* name;
  std::optional<Error> init_error;
  std::optional<Error> run_error;
  const char* error;
};

class BuildAndRun : public ::testing::TestWithParam<BuildCase> {};

// An init failure comes back prefixed "An error occurred while running the application:" and a run
// failure "Failed to setup app:", each with the backend's text after it.
TEST_P(BuildAndRun, ReportsWhereTheStartFailed) {
  FakeBackend backend;
  backend.init_error = GetParam().init_error;
  backend.run_error = GetParam().run_error;
  AppBuilder builder(kKey);
  builder.plugin([](Backend& platform) { return std::make_unique<LinkOpener>(platform.launcher()); });
  builder.command_handler(handle_command);
  auto context = build_context(AssetDescriptor{&fixture_assets()}, {});
  const auto code = std::move(builder).build_and_run(std::move(context).value(), backend);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuildAndRun,
    ::testing::Values(BuildCase{"event loop", Error{"the display could not be opened"}, std::nullopt,
                                "An error occurred while running the application: the display could not be opened"},
                      BuildCase{"window", std::nullopt, Error{"no web view could be created"},
                                "Failed to setup app: no web view could be created"}),
    [](const auto& info) { return testing::case_name(info.index, info.param.name); });

class RefusingPlugin : public Plugin {
 public:
  std::string_view name() const override { return "refuser"; }
  Status setup() override { return Error{"its state could not be registered"}; }
  bool handle(CommandMessage&, std::string_view, const std::optional<UrlScope>&) override { return false; }
};

// A plugin whose setup fails stops the start. Its error is named "plugin refuser:" and reported
// under the first prefix.
TEST(BuildAndRun, APluginThatCannotBeSetUpStopsTheStart) {
  FakeBackend backend;
  AppBuilder builder(kKey);
  builder.plugin([](Backend&) { return std::make_unique<RefusingPlugin>(); });
  auto context = build_context(AssetDescriptor{&fixture_assets()}, {});
  const auto code = std::move(builder).build_and_run(std::move(context).value(), backend);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message,
            "An error occurred while running the application: plugin refuser: its state could not be registered");
}

// Two draws must differ. Z85 writes four bytes as five characters, so 16 bytes become 20, and
// with_defaults must build.
TEST(CommandKey, EachRunDrawsSixteenFreshBytesWrittenAsTwentyCharacters) {
  const auto first = random_command_key();
  const auto second = random_command_key();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.value(), second.value());
  const auto text = z85_encode(first.value());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 20u);
  EXPECT_TRUE(AppBuilder::with_defaults());
}

// A byte that is not UTF-8 is written as EF BF BD, so a reply always serialises, and null becomes
// the text "null".
TEST(Replies, TextThatIsNotUtf8ReachesThePageAsReplacementCharacters) {
  EXPECT_EQ(reply_json_text(Json{{"path", "/home/x\xff"}}), "{\"path\":\"/home/x\xEF\xBF\xBD\"}");
  EXPECT_EQ(reply_json_text(nullptr), "null");
}

// A builder with no plugins or handler still runs, and the loop's exit code comes back unchanged.
TEST(BuildAndRun, EndsWithTheLoopsExitCode) {
  FakeBackend backend;
  backend.exit_code = 3;
  auto context = build_context(AssetDescriptor{&fixture_assets()}, {});
  const auto code = AppBuilder(kKey).build_and_run(std::move(context).value(), backend);
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(code.value(), 3);
}

}  // namespace
}  // namespace qv

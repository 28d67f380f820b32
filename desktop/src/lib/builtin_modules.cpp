/*
 * Builds the shell's own command modules and answers their commands. Each module's handle compares
 * the command name in turn, settles the message's responder and returns true, or returns false
 * when the name is not one of its own. The window and webview modules act through the platform's
 * WindowControl and the path module through PlatformPaths. The resources, image and menu modules
 * share one ResourceTable made in builtin_modules. Arguments are read with the command.hpp
 * readers, whose error texts reach the page as rejections.
 */
#include "builtin_modules.hpp"

#include <filesystem>

#include "event_module.hpp"
#include "file_read.hpp"
#include "menu_module.hpp"
#include "path_text.hpp"
#include "resource_table.hpp"
#include "shell.hpp"

namespace qv {
namespace {

// Geometry as the page's objects: {x, y} for positions and {width, height} for sizes.
Json position_json(const WindowPosition& position) { return Json{{"x", position.x}, {"y", position.y}}; }
Json size_json(const WindowSize& size) { return Json{{"width", size.width}, {"height", size.height}}; }

// An absent monitor answers null rather than a rejection, and a monitor without a name keeps the
// key with a null value.
Json monitor_json(const std::optional<MonitorInfo>& monitor) {
  if (!monitor) return nullptr;
  return Json{
      {"name", monitor->name ? Json(*monitor->name) : Json(nullptr)},
      {"position", position_json(monitor->position)},
      {"size", size_json(monitor->size)},
      {"workArea", {{"position", position_json(monitor->work_position)}, {"size", size_json(monitor->work_size)}}},
      {"scaleFactor", monitor->scale_factor}};
}

// Rejection text for a window or webview label the platform does not know.
constexpr std::string_view kNoWindow = "window not found";

class AppModule final : public Plugin {
 public:
  // The version is joined from its three numbers, so 1, 4 and 0 give "1.4.0". All three texts are
  // fixed when the module is built.
  explicit AppModule(const PackageIdentity& identity, std::string_view identifier)
      : name_(identity.name),
        version_(std::to_string(identity.version.major) + "." + std::to_string(identity.version.minor) + "." +
                 std::to_string(identity.version.patch)),
        identifier_(identifier) {}
  std::string_view name() const override { return "app"; }
  // Each line uses the comma operator: the reply is sent, then true tells the caller the command
  // was taken. None of these answers consult the URL scope.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const auto& responder = message.responder;
    if (command == "name") return responder.reply(name_), true;
    if (command == "version") return responder.reply(version_), true;
    if (command == "identifier") return responder.reply(identifier_), true;
    if (command == "shell_version") return responder.reply(std::string(kShellVersion)), true;
    // The program runs as it was built, not from an installer's bundle.
    if (command == "bundle_type") return responder.reply(nullptr), true;
    if (command == "supports_multiple_windows") return responder.reply(true), true;
    // The application-level events (a mobile back button, an app restored by the system) never happen on a
    // desktop: a listener is accepted and never called.
    if (command == "register_listener" || command == "remove_listener") return responder.reply(nullptr), true;
    // Names not handled here fall through, so the shell can report them as not found.
    return false;
  }

 private:
  std::string name_;
  std::string version_;
  std::string identifier_;
};

// Answers of the window queries, by command, from the window's state.
struct StateQuery {
  // Matched exactly against the page's command name.
  std::string_view command;
  // A plain function pointer, so the capture-less lambdas below convert to it and the table stays
  // a constant array.
  Json (*answer)(const WindowState&);
};

// Adding a window query means adding one row here, and WindowModule::handle needs no change. theme
// answers "dark" only for WindowTheme::dark and "light" for any other value.
const StateQuery kStateQueries[] = {
    {"title", [](const WindowState& s) { return Json(s.title); }},
    {"scale_factor", [](const WindowState& s) { return Json(s.scale_factor); }},
    {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
    {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
    {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
    {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
    {"is_fullscreen", [](const WindowState& s) { return Json(s.fullscreen); }},
    {"is_minimized", [](const WindowState& s) { return Json(s.minimized); }},
    {"is_maximized", [](const WindowState& s) { return Json(s.maximized); }},
    {"is_focused", [](const WindowState& s) { return Json(s.focused); }},
    {"is_decorated", [](const WindowState& s) { return Json(s.decorated); }},
    {"is_resizable", [](const WindowState& s) { return Json(s.resizable); }},
    {"is_maximizable", [](const WindowState& s) { return Json(s.maximizable); }},
    {"is_minimizable", [](const WindowState& s) { return Json(s.minimizable); }},
    {"is_closable", [](const WindowState& s) { return Json(s.closable); }},
    {"is_visible", [](const WindowState& s) { return Json(s.visible); }},
    {"is_enabled", [](const WindowState& s) { return Json(s.enabled); }},
    {"is_always_on_top", [](const WindowState& s) { return Json(s.always_on_top); }},
    {"theme", [](const WindowState& s) { return Json(s.theme == WindowTheme::dark ? "dark" : "light"); }},
};

class WindowModule final : public Plugin {
 public:
  explicit WindowModule(WindowControl& windows) : windows_(&windows) {}
  std::string_view name() const override { return "window"; }
  // Commands act on the calling window, taken from the message's caller rather than from an
  // argument.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const std::string& label = message.caller.window_label;
    const auto& responder = message.responder;
    // The state table is searched first. The window state is fetched only once a row matches, and
    // an unknown label rejects with kNoWindow.
    for (const auto& query : kStateQueries) {
      if (query.command != command) continue;
      const auto state = windows_->window_state(label);
      state ? responder.reply(query.answer(*state)) : responder.reject(std::string(kNoWindow));
      return true;
    }
    if (command == "get_all_windows") return responder.reply(windows_->window_labels()), true;
    if (command == "current_monitor") return responder.reply(monitor_json(windows_->current_monitor(label))), true;
    if (command == "primary_monitor") return responder.reply(monitor_json(windows_->primary_monitor())), true;
    // One entry per monitor the platform lists, each built by monitor_json; an empty list answers
    // an empty array.
    if (command == "available_monitors") {
      Json monitors = Json::array();
      for (const auto& monitor : windows_->available_monitors()) monitors.push_back(monitor_json(monitor));
      return responder.reply(std::move(monitors)), true;
    }
    if (command == "monitor_from_point") {
      const auto x = number_argument(message, "x");
      const auto y = number_argument(message, "y");
      // Both arguments are read before either is checked, so when both are bad the rejection names
      // x's problem.
      if (!x || !y) return responder.reject((x ? y.error() : x.error()).message), true;
      return responder.reply(monitor_json(windows_->monitor_from_point(x.value(), y.value()))), true;
    }
    if (command == "cursor_position") {
      const auto position = windows_->cursor_position();
      // The pointer may lie outside every display; that case rejects instead of answering null.
      position ? responder.reply(position_json(*position)) : responder.reject("the pointer is on no display");
      return true;
    }
    // Activities and scenes are how mobile systems group windows; a desktop window belongs to neither.
    if (command == "activity_name" || command == "scene_identifier") return responder.reply(nullptr), true;
    if (command == "internal_toggle_maximize") {
      // toggle_maximize reports false for an unknown label, which rejects with kNoWindow.
      windows_->toggle_maximize(label) ? responder.reply(nullptr) : responder.reject(std::string(kNoWindow));
      return true;
    }
    return false;
  }

 private:
  WindowControl* windows_;
};

class WebviewModule final : public Plugin {
 public:
  explicit WebviewModule(WindowControl& windows) : windows_(&windows) {}
  std::string_view name() const override { return "webview"; }
  // Position, size and devtools use the caller's webview label, not its window label.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const std::string& label = message.caller.webview_label;
    const auto& responder = message.responder;
    if (command == "get_all_webviews") {
      Json views = Json::array();
      // Each window is listed as one webview whose label and window label are both the window's
      // own label.
      for (const auto& window : windows_->window_labels()) {
        views.push_back({{"label", window}, {"windowLabel", window}});
      }
      return responder.reply(std::move(views)), true;
    }
    if (command == "webview_position") {
      const auto position = windows_->webview_position(label);
      position ? responder.reply(position_json(*position)) : responder.reject(std::string(kNoWindow));
      return true;
    }
    if (command == "webview_size") {
      const auto size = windows_->webview_size(label);
      size ? responder.reply(size_json(*size)) : responder.reject(std::string(kNoWindow));
      return true;
    }
    if (command == "internal_toggle_devtools") {
      const auto toggled = windows_->toggle_devtools(label);
      // A devtools failure passes on the platform's own error text rather than kNoWindow.
      toggled ? responder.reply(nullptr) : responder.reject(toggled.error().message);
      return true;
    }
    return false;
  }

 private:
  WindowControl* windows_;
};

// The folders the page may name, and where each lies: a system folder, or the program's own folder inside one
// (its identifier, then `below`).
struct DirectoryName {
  // The name the page sends as the "directory" argument.
  std::string_view name;
  // The system folder the path starts from.
  BaseDirectory base;
  // When true, the program's identifier is added below the base.
  bool program_folder = false;
  // A fixed folder added after the identifier; empty adds nothing.
  std::string_view below = {};
};

// Several names share a base. "data" and "localData" both resolve to the data folder, and
// "appData" and "appLocalData" to the same identifier folder inside it. "resource" resolves to the
// executable's folder.
constexpr DirectoryName kDirectories[] = {
    {"home", BaseDirectory::home},
    {"cache", BaseDirectory::cache},
    {"config", BaseDirectory::config},
    {"data", BaseDirectory::data},
    {"localData", BaseDirectory::data},
    {"runtime", BaseDirectory::runtime},
    {"temp", BaseDirectory::temp},
    {"desktop", BaseDirectory::desktop},
    {"document", BaseDirectory::document},
    {"download", BaseDirectory::download},
    {"audio", BaseDirectory::music},
    {"picture", BaseDirectory::picture},
    {"public", BaseDirectory::public_share},
    {"template", BaseDirectory::templates},
    {"video", BaseDirectory::video},
    {"resource", BaseDirectory::executable},
    {"appConfig", BaseDirectory::config, true},
    {"appData", BaseDirectory::data, true},
    {"appLocalData", BaseDirectory::data, true},
    {"appCache", BaseDirectory::cache, true},
    {"appLog", BaseDirectory::data, true, "logs"},
};

// Path texts only: nothing here reads, writes or lists a file.
class PathModule final : public Plugin {
 public:
  PathModule(PlatformPaths& paths, std::string_view identifier) : paths_(&paths), identifier_(identifier) {}
  std::string_view name() const override { return "path"; }
  // Every text answer goes through settle, which replies with the text or rejects with the error's
  // message.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const auto& responder = message.responder;
    auto settle = [&](Result<std::string> answer) {
      answer ? responder.reply(answer.value()) : responder.reject(answer.error().message);
      return true;
    };
    // with_path and with_paths read their required argument first. A missing or wrongly typed
    // argument rejects before the path function runs.
    auto with_path = [&](auto answer) -> Result<std::string> {
      auto path = string_argument(message, "path");
      if (!path) return path.error();
      return answer(path.value());
    };
    auto with_paths = [&](auto answer) -> Result<std::string> {
      auto paths = string_list_argument(message, "paths");
      if (!paths) return paths.error();
      return answer(paths.value());
    };
    if (command == "resolve_directory") return settle(resolve_directory(message));
    if (command == "normalize") return settle(with_path([](const std::string& p) { return normalize_path(p); }));
    if (command == "dirname") return settle(with_path([](const std::string& p) { return path_dirname(p); }));
    if (command == "extname") return settle(with_path([](const std::string& p) { return path_extname(p); }));
    if (command == "join") return settle(with_paths([](const auto& parts) { return join_paths(parts); }));
    if (command == "resolve") {
      // Relative parts are resolved against the process's current directory, read once per call.
      const std::string base = paths_->current_directory();
      return settle(with_paths([&](const auto& parts) { return resolve_paths(parts, base); }));
    }
    if (command == "basename") {
      // An absent or null ext means no suffix is stripped. An ext that is not text rejects before
      // path is read.
      auto suffix = optional_string_argument(message, "ext");
      if (!suffix) return settle(suffix.error());
      const auto& wanted = suffix.value();
      return settle(with_path([&](const std::string& p) {
        return path_basename(p, wanted ? std::optional<std::string_view>(*wanted) : std::nullopt);
      }));
    }
    // The answer is a boolean, so it bypasses settle, which carries only texts.
    if (command == "is_absolute") {
      auto path = string_argument(message, "path");
      path ? responder.reply(is_absolute_path(path.value())) : responder.reject(path.error().message);
      return true;
    }
    return false;
  }

 private:
  // For example, directory "appLog" with path "today.log" joins the data folder, the program
  // identifier, "logs" and "today.log". The optional path is read before the table lookup, so a
  // bad path rejects even for an unknown folder name.
  Result<std::string> resolve_directory(const CommandMessage& message) {
    auto directory = string_argument(message, "directory");
    if (!directory) return directory.error();
    auto below = optional_string_argument(message, "path");
    if (!below) return below.error();
    for (const auto& entry : kDirectories) {
      if (entry.name != directory.value()) continue;
      const auto base = paths_->base_directory(entry.base);
      // The platform may report no such folder; the page then gets an error naming it rather than
      // a path.
      if (!base) return Error{"this system has no " + directory.value() + " folder"};
      std::vector<std::string> parts{*base};
      if (entry.program_folder) parts.emplace_back(identifier_);
      if (!entry.below.empty()) parts.emplace_back(entry.below);
      if (below.value()) parts.push_back(*below.value());
      return join_paths(parts);
    }
    return Error{"unknown folder " + directory.value()};
  }

  PlatformPaths* paths_;
  std::string identifier_;
};

// Images the page makes or reads, held in the resource table under a number the page keeps.
class ImageModule final : public Plugin {
 public:
  ImageModule(Backend& platform, std::shared_ptr<ResourceTable> resources)
      : platform_(&platform), resources_(std::move(resources)) {}
  std::string_view name() const override { return "image"; }
  // Each branch sets answer, and the single reply or rejection at the end settles the message.
  // Only unknown names return false, without settling.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const std::string& view = message.caller.webview_label;
    Result<Json> answer = Error{""};
    if (command == "new") {
      answer = made(view, from_pixels(message));
    } else if (command == "from_bytes") {
      auto bytes = byte_list_argument(message, "bytes");
      answer = bytes ? made(view, decoded(bytes.value())) : Result<Json>(bytes.error());
    } else if (command == "from_path") {
      answer = made(view, from_path(message));
    } else if (command == "rgba" || command == "size") {
      // Ids are looked up together with the calling view's label. A bad id argument skips the
      // lookup and rejects with its own error.
      auto rid = id_argument(message, "rid");
      const IconPicture* image = rid ? resources_->image(view, rid.value()) : nullptr;
      if (!rid) {
        answer = rid.error();
      } else if (image == nullptr) {
        answer = Error{"resource id " + std::to_string(rid.value()) + " not found"};
      } else {
        // rgba answers the stored pixel bytes as a number array, and size answers width and
        // height.
        answer = command == "rgba" ? Json(image->rgba) : Json{{"width", image->width}, {"height", image->height}};
      }
    } else {
      return false;
    }
    answer ? message.responder.reply(std::move(answer).value()) : message.responder.reject(answer.error().message);
    return true;
  }

 private:
  // A 64 MiB bound on the file from_path reads, passed to read_regular_file.
  static constexpr std::size_t kMaxFileBytes = 64ull * 1024 * 1024;

  // Stores a decoded picture under a new id for the calling view and answers that id. An earlier
  // failure passes through unchanged.
  Result<Json> made(std::string_view view, Result<IconPicture> image) {
    if (!image) return image.error();
    return Json(resources_->add_image(view, std::move(image).value()));
  }

  // The pixel cap is applied to the size in the picture's header, before the decoder takes memory for the pixels:
  // a few hundred compressed bytes can describe gigabytes of them.
  Result<IconPicture> decoded(std::span<const std::uint8_t> bytes) {
    // refused keeps the size error raised inside the callback, so the page learns the picture is
    // too large rather than that it could not be read.
    std::optional<Error> refused;
    auto image = platform_->decode_image(bytes, [&](std::int64_t width, std::int64_t height) {
      auto allowed = check_picture_size(width, height);
      if (!allowed) refused = allowed.error();
      return allowed.ok();
    });
    if (refused) return *refused;
    if (!image) return Error{"the bytes are no image this system can read"};
    // The cap is applied once more to the dimensions the decoder returned, so the stored picture
    // is held to it whether or not the header check ran.
    if (auto allowed = check_picture_size(image->width, image->height); !allowed) return allowed.error();
    return std::move(*image);
  }

  Result<IconPicture> from_pixels(const CommandMessage& message) {
    auto rgba = byte_list_argument(message, "rgba");
    if (!rgba) return rgba.error();
    auto width = integer_argument(message, "width");
    if (!width) return width.error();
    auto height = integer_argument(message, "height");
    if (!height) return height.error();
    const auto w = width.value(), h = height.value();
    // The dimensions are checked before the byte count is compared. For example, 2 by 3 pixels
    // need exactly 24 bytes, and 23 or 25 reject.
    if (auto allowed = check_picture_size(w, h); !allowed) return allowed.error();
    if (rgba.value().size() != static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4) {
      return Error{"the pixels (" + std::to_string(rgba.value().size()) + " bytes) do not fill " + std::to_string(w) +
                   " by " + std::to_string(h) + " pixels of 4 bytes"};
    }
    return IconPicture{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::move(rgba).value()};
  }

  Result<IconPicture> from_path(const CommandMessage& message) {
    auto path = string_argument(message, "path");
    if (!path) return path.error();
    // Only absolute paths are read; a relative one rejects with the path in the message.
    if (!std::filesystem::path(path.value()).is_absolute()) return Error{"not an absolute path: " + path.value()};
    auto bytes = read_regular_file(path.value(), kMaxFileBytes);
    if (!bytes) return bytes.error();
    return decoded(bytes.value());
  }

  Backend* platform_;
  std::shared_ptr<ResourceTable> resources_;
};

class ResourcesModule final : public Plugin {
 public:
  explicit ResourcesModule(std::shared_ptr<ResourceTable> resources) : resources_(std::move(resources)) {}
  std::string_view name() const override { return "resources"; }
  // Closes one resource for the calling view; any other command is left to other modules.
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    if (command != "close") return false;
    auto rid = id_argument(message, "rid");
    if (!rid) {
      message.responder.reject(rid.error().message);
    } else if (!resources_->close(message.caller.webview_label, rid.value())) {
      message.responder.reject("resource id " + std::to_string(rid.value()) + " not found");
    } else {
      message.responder.reply(nullptr);
    }
    return true;
  }
  // When a page starts in a view, the entries held under that view's label are dropped from the
  // shared table.
  void page_started(std::string_view webview_label) override { resources_->drop_view(webview_label); }

 private:
  std::shared_ptr<ResourceTable> resources_;
};

}  // namespace

// The event module's reference stays valid after its unique_ptr moves into the vector, because the
// move transfers the pointer and not the object. The reference holds for as long as the returned
// vector keeps that module. The same ResourceTable goes to the resources, image and menu modules.
std::vector<std::unique_ptr<Plugin>> builtin_modules(const ApplicationContext& context, Backend& platform) {
  WindowControl& windows = platform.windows();
  auto resources = std::make_shared<ResourceTable>();
  std::vector<std::unique_ptr<Plugin>> modules;
  modules.push_back(
      std::make_unique<PathModule>(platform.paths(), context.configuration.configuration->identity.identifier));
  auto events = std::make_unique<EventModule>(windows);
  EventModule& event_module = *events;
  modules.push_back(std::move(events));
  modules.push_back(std::make_unique<WindowModule>(windows));
  modules.push_back(std::make_unique<WebviewModule>(windows));
  modules.push_back(std::make_unique<AppModule>(context.configuration.identity,
                                                context.configuration.configuration->identity.identifier));
  modules.push_back(std::make_unique<ResourcesModule>(resources));
  modules.push_back(std::make_unique<ImageModule>(platform, resources));
  modules.push_back(std::make_unique<MenuModule>(windows, event_module, resources));
  return modules;
}

}  // namespace qv

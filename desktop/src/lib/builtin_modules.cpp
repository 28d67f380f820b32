#include "builtin_modules.hpp"

#include "shell.hpp"

namespace qv {
namespace {

class NamedModule : public Plugin {
 public:
  explicit NamedModule(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool handle(CommandMessage&, std::string_view, const std::optional<UrlScope>&) override { return false; }

 private:
  std::string_view name_;
};

class AppModule final : public Plugin {
 public:
  explicit AppModule(const PackageIdentity& identity, std::string_view identifier)
      : name_(identity.name),
        version_(std::to_string(identity.version.major) + "." + std::to_string(identity.version.minor) + "." +
                 std::to_string(identity.version.patch)),
        identifier_(identifier) {}
  std::string_view name() const override { return "app"; }
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    if (command == "name") return message.responder.reply(name_), true;
    if (command == "version") return message.responder.reply(version_), true;
    if (command == "identifier") return message.responder.reply(identifier_), true;
    if (command == "shell_version") return message.responder.reply(std::string(kShellVersion)), true;
    return false;
  }

 private:
  std::string name_;
  std::string version_;
  std::string identifier_;
};

class WindowModule final : public Plugin {
 public:
  explicit WindowModule(WindowControl& windows) : windows_(&windows) {}
  std::string_view name() const override { return "window"; }
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) override {
    const std::string& label = message.caller.window_label;
    const auto& responder = message.responder;
    auto size_json = [](const std::optional<WindowSize>& size) -> Json {
      if (!size) return nullptr;
      return Json{{"width", size->width}, {"height", size->height}};
    };
    if (command == "title") {
      const auto title = windows_->title(label);
      title ? responder.reply(*title) : responder.reject("window not found");
      return true;
    }
    if (command == "inner_size") return responder.reply(size_json(windows_->inner_size(label))), true;
    if (command == "outer_size") return responder.reply(size_json(windows_->outer_size(label))), true;
    if (command == "scale_factor") {
      const auto factor = windows_->scale_factor(label);
      return responder.reply(factor ? Json(*factor) : Json(nullptr)), true;
    }
    if (command == "is_maximized") {
      const auto maximized = windows_->is_maximized(label);
      return responder.reply(maximized ? Json(*maximized) : Json(nullptr)), true;
    }
    if (command == "internal_toggle_maximize") {
      windows_->toggle_maximize(label) ? responder.reply(nullptr) : responder.reject("window not found");
      return true;
    }
    return false;
  }

 private:
  WindowControl* windows_;
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> builtin_modules(const ApplicationContext& context, WindowControl& windows) {
  std::vector<std::unique_ptr<Plugin>> modules;
  modules.push_back(std::make_unique<NamedModule>("path"));
  modules.push_back(std::make_unique<NamedModule>("event"));
  modules.push_back(std::make_unique<WindowModule>(windows));
  modules.push_back(std::make_unique<NamedModule>("webview"));
  modules.push_back(std::make_unique<AppModule>(context.configuration.identity,
                                                context.configuration.configuration->identity.identifier));
  modules.push_back(std::make_unique<NamedModule>("resources"));
  modules.push_back(std::make_unique<NamedModule>("image"));
  modules.push_back(std::make_unique<NamedModule>("menu"));
  return modules;
}

}  // namespace qv

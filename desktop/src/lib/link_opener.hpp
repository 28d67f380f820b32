#pragma once
// The link opener: web, e-mail and telephone addresses go to the system's default handlers instead of
// opening inside the web view.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plugin.hpp"

namespace qv {

// The platform's way to hand an address to the system's default handler for its scheme.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Calls `done` once, with an empty text on success or the system's error text.
  virtual void launch(std::string_view url, std::function<void(std::string error)> done) = 0;
  // Shows an existing file or folder, given by its absolute path, in the system's file manager; `done` as above.
  virtual void reveal(std::string_view path, std::function<void(std::string error)> done) = 0;
};

inline constexpr std::string_view kOpenerPluginName = "opener";

// Only these schemes ever leave the program, whatever the scope says; mailto and tel carry no authority.
Status check_openable_url(std::string_view url);

class LinkOpener final : public Plugin {
 public:
  explicit LinkOpener(UrlLauncher& launcher) : launcher_(&launcher) {}
  std::string_view name() const override { return kOpenerPluginName; }
  std::string_view page_script() const override;
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>& scope) override;

  // Scope check, address check and launch; `done` gets an empty text or the rejection text.
  void open_url(std::string_view url, const std::optional<std::string>& program, const std::optional<UrlScope>& scope,
                std::function<void(std::string error)> done);
  // Only an absolute path to something that exists is handed on; nothing is opened or run, only shown.
  void reveal_item_in_dir(std::string_view path, std::function<void(std::string error)> done);

 private:
  UrlLauncher* launcher_;
};

}  // namespace qv

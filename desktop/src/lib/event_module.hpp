#pragma once
// Named events between the pages of the program's windows: a page listens with a callback of its bridge, and
// an emit reaches every listener of that name (emit_to: only those of one window or web view).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin.hpp"

namespace qv {

class WindowControl;

// Letters, digits, "-", "/", ":" and "_", at least one.
bool valid_event_name(std::string_view name);

class EventModule final : public Plugin {
 public:
  explicit EventModule(WindowControl& windows) : windows_(&windows) {}
  std::string_view name() const override { return "event"; }
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>& scope) override;
  // Delivers an event that the host itself raises (a menu click) to its listeners; `target` narrows it to the
  // listeners of one web view.
  void deliver(std::string_view event, const Json& payload, const std::optional<std::string>& target);
  // A new document numbers its callbacks afresh: the old document's listeners must never reach them.
  void page_started(std::string_view webview_label) override;

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::string webview_label;  // where the callback lives
    std::int64_t handler;       // the callback's number in that page's bridge
  };
  Result<Json> listen(const CommandMessage& message);
  Result<Json> unlisten(const CommandMessage& message);
  Result<Json> emit(const CommandMessage& message, bool to_target);

  WindowControl* windows_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace qv

#pragma once
// Named events between the pages of the program's windows: a page listens with a callback of its bridge, and
// an emit reaches every listener of that name (emit_to: only those of one window or web view).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin.hpp"

namespace qv {

class WindowControl;

// The listener caps count listeners, not bytes: without a bound on the name a page could make the host keep
// gigabytes as listener keys. The page's and the shell's own names ("menu", "quotes/ready") are a few dozen bytes.
inline constexpr std::size_t kMaxEventNameBytes = 256;

// Letters, digits, "-", "/", ":" and "_", at least one and at most kMaxEventNameBytes.
bool valid_event_name(std::string_view name);

// A page that holds more listeners than these for one event, or in all, is leaking them: each emit would reach
// every one. Listens beyond them are refused until listeners are removed or a new document starts.
inline constexpr std::size_t kMaxListenersPerEvent = 256;
inline constexpr std::size_t kMaxListeners = 4096;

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
    std::string webview_label;  // where the callback lives
    std::int64_t handler;       // the callback's number in that page's bridge
  };
  Result<Json> listen(const CommandMessage& message);
  Result<Json> unlisten(const CommandMessage& message);
  Result<Json> emit(const CommandMessage& message, bool to_target);
  // Removes the listeners of one event that `gone` picks; an event left without any is dropped.
  template <typename Pick>
  void remove_listeners(std::map<std::string, std::vector<Listener>, std::less<>>::iterator event, Pick gone);

  WindowControl* windows_;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;  // by event name
  std::size_t listener_count_ = 0;
  std::uint64_t next_id_ = 1;
};

}  // namespace qv

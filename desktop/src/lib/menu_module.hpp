#pragma once
// Menus the page builds from resources: a menu bar for one window or all of them, and pop-up menus. A chosen
// entry reaches the page as the event "menu" with the entry's id; the standard editing entries (Copy, Paste, …)
// act on the web view itself.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "plugin.hpp"
#include "resource_table.hpp"

namespace qv {

class EventModule;
class WindowControl;
struct MenuEntry;

class MenuModule final : public Plugin {
 public:
  MenuModule(WindowControl& windows, EventModule& events, std::shared_ptr<ResourceTable> resources)
      : windows_(&windows), events_(&events), resources_(std::move(resources)) {}
  std::string_view name() const override { return "menu"; }
  bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>& scope) override;
  void menu_chosen(std::string_view webview_label, ResourceId rid) override;
  void page_started(std::string_view webview_label) override;

 private:
  struct Attached {
    std::string webview;
    ResourceId rid;
  };

  Result<Json> run(const CommandMessage& message, std::string_view command);
  Result<Json> make(const CommandMessage& message);
  Result<Json> add_items(const CommandMessage& message, std::string_view command);
  Result<Json> remove(const CommandMessage& message, bool at_position);
  Result<MenuNode*> node(const CommandMessage& message);
  Result<std::vector<MenuEntry>> entries(std::string_view webview, const MenuNode& menu, int depth) const;
  Json reference(std::string_view webview, ResourceId rid) const;
  // Shows the attached menus again after a change.
  void refresh_bars();

  WindowControl* windows_;
  EventModule* events_;
  std::shared_ptr<ResourceTable> resources_;
  std::optional<Attached> app_menu_;
  std::map<std::string, Attached, std::less<>> window_menus_;
};

}  // namespace qv

#pragma once
// Objects the page made through the shell (images, menus and their items), held by number for the web view that made
// them until it closes them or loads a new document. Numbers are never reused, so one that was closed or never
// handed out finds nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command.hpp"
#include "context.hpp"

namespace qv {

enum class MenuKind : std::uint8_t { menu, submenu, item, check, icon, predefined };

// A menu, a submenu or one of their items; `children` holds resource numbers of the same web view.
struct MenuNode {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<ResourceId> icon;  // an image's resource number
  std::string predefined;             // for MenuKind::predefined: "Separator", "Copy", …
  std::vector<ResourceId> children;
};

class ResourceTable {
 public:
  ResourceId add_image(std::string_view webview, IconPicture image);
  const IconPicture* image(std::string_view webview, ResourceId rid) const;
  ResourceId add_menu(std::string_view webview, MenuNode node);
  MenuNode* menu(std::string_view webview, ResourceId rid);
  const MenuNode* menu(std::string_view webview, ResourceId rid) const;
  bool close(std::string_view webview, ResourceId rid);
  void drop_view(std::string_view webview);
  std::size_t size() const { return images_.size() + menus_.size(); }

 private:
  std::map<std::pair<std::string, ResourceId>, IconPicture, std::less<>> images_;
  std::map<std::pair<std::string, ResourceId>, MenuNode, std::less<>> menus_;
  ResourceId next_rid_ = 1;
};

}  // namespace qv

/*
 * Carries out the page's menu commands on menu nodes that live in the shared resource table under
 * the calling web view's label, and keeps the windows' menu bars in step with them. A command name
 * must pass handle's list; run dispatches it, and the answer or error text goes back through the
 * responder. Nodes refer to their children by resource number, so the page builds a tree by
 * creating items first and then adding their numbers to a menu or submenu. Attaching a menu
 * records its web view and number, and refresh_bars rebuilds every window's bar from those records
 * after each change.
 */
#include "menu_module.hpp"

#include <algorithm>
#include <array>

#include "event_module.hpp"
#include "shell.hpp"

namespace qv {
namespace {

// Pairs the kind names the page sends and receives with MenuKind; kind_named and kind_name both
// search this one table, so a name added here works in both directions.
struct KindName {
  std::string_view name;
  MenuKind kind;
};

constexpr std::array kKindNames{KindName{"Menu", MenuKind::menu},     KindName{"Submenu", MenuKind::submenu},
                                KindName{"MenuItem", MenuKind::item}, KindName{"Check", MenuKind::check},
                                KindName{"Icon", MenuKind::icon},     KindName{"Predefined", MenuKind::predefined}};

// The standard entries: their text, and the web view's editing command they run (none for the separator).
struct StandardEntry {
  std::string_view name;
  std::string_view text;
  // Empty where choosing the entry runs nothing; menu_chosen checks for this.
  std::string_view editing_command;
};

// name is what the page passes as the `item` option and what is stored in MenuNode::predefined;
// text is the label used when the page gives none.
constexpr std::array kStandardEntries{StandardEntry{"Separator", "", ""},
                                      StandardEntry{"Undo", "Undo", "Undo"},
                                      StandardEntry{"Redo", "Redo", "Redo"},
                                      StandardEntry{"Cut", "Cut", "Cut"},
                                      StandardEntry{"Copy", "Copy", "Copy"},
                                      StandardEntry{"Paste", "Paste", "Paste"},
                                      StandardEntry{"SelectAll", "Select All", "SelectAll"}};

// Nested deeper than this, a menu is refused: no one reads menus that deep, and it bounds the walk.
constexpr int kMaxDepth = 16;

// Linear search; an unknown name gives nullopt, which make turns into an "unknown menu kind"
// error.
std::optional<MenuKind> kind_named(std::string_view name) {
  for (const auto& entry : kKindNames) {
    if (entry.name == name) return entry.kind;
  }
  return std::nullopt;
}

// Falls back to "MenuItem" for a kind missing from kKindNames.
std::string_view kind_name(MenuKind kind) {
  for (const auto& entry : kKindNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "MenuItem";
}

// Returns a pointer into the static table, so it stays valid for the whole run; nullptr for any
// unlisted name.
const StandardEntry* standard_entry(std::string_view name) {
  for (const auto& entry : kStandardEntries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Fields not passed keep the MenuNode defaults: enabled, unchecked, no accelerator, icon or
// children.
MenuNode menu_node(MenuKind kind, std::string id = {}, std::string text = {}, std::string predefined = {}) {
  MenuNode node;
  node.kind = kind;
  node.id = std::move(id);
  node.text = std::move(text);
  node.predefined = std::move(predefined);
  return node;
}

// Only menus and submenus may have children; every command that adds, lists, removes or shows
// children checks this first.
bool holds_items(MenuKind kind) { return kind == MenuKind::menu || kind == MenuKind::submenu; }

// [rid, kind] pairs, as the page names items.
Result<std::vector<ResourceId>> item_list(const Json& items, std::string_view command) {
  std::vector<ResourceId> rids;
  // A missing argument arrives as null and fails here; an empty array is valid and yields no
  // numbers.
  if (!items.is_array()) return Error{"invalid args `items` for command `" + std::string(command) + "`"};
  for (const auto& item : items) {
    // Only the first element is read, and the kind the page sends beside it is not checked. The
    // whole list fails on its first malformed entry, so callers never act on part of it.
    const auto rid = item.is_array() && !item.empty() ? page_id(item[0]) : std::nullopt;
    if (!rid) {
      return Error{"invalid args `items` for command `" + std::string(command) + "`: expected [rid, kind] pairs"};
    }
    rids.push_back(*rid);
  }
  return rids;
}

}  // namespace

// The commands this module answers; handle returns false for any other, so the shell's refusal
// applies.
constexpr std::string_view kMenuCommands[] = {"new",
                                              "append",
                                              "prepend",
                                              "insert",
                                              "remove",
                                              "remove_at",
                                              "items",
                                              "get",
                                              "popup",
                                              "create_default",
                                              "set_as_app_menu",
                                              "set_as_window_menu",
                                              "text",
                                              "set_text",
                                              "is_enabled",
                                              "set_enabled",
                                              "set_accelerator",
                                              "set_as_windows_menu_for_nsapp",
                                              "is_checked",
                                              "set_checked",
                                              "set_icon",
                                              "set_as_help_menu_for_nsapp"};

// Every listed command is answered here, by reply on success or reject with the error text, so
// this returns true even when the command fails.
bool MenuModule::handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) {
  if (std::find(std::begin(kMenuCommands), std::end(kMenuCommands), command) == std::end(kMenuCommands)) return false;
  auto answer = run(message, command);
  answer ? message.responder.reply(std::move(answer).value()) : message.responder.reject(answer.error().message);
  return true;
}

// The page's handle for a node, for example [12, "Submenu", "edit"]; null once the number no
// longer finds a menu node of this web view.
Json MenuModule::reference(std::string_view webview, ResourceId rid) const {
  const MenuNode* found = resources_->menu(webview, rid);
  if (!found) return nullptr;
  return Json::array({rid, kind_name(found->kind), found->id});
}

// Looks the "rid" argument up only among the calling web view's resources, so another view's
// number, a closed one or an image's number all fail.
Result<MenuNode*> MenuModule::node(const CommandMessage& message) {
  auto rid = id_argument(message, "rid");
  if (!rid) return rid.error();
  MenuNode* found = resources_->menu(message.caller.webview_label, rid.value());
  if (!found) return Error{"resource id " + std::to_string(rid.value()) + " is no menu or menu item"};
  return found;
}

Result<Json> MenuModule::run(const CommandMessage& message, std::string_view command) {
  const std::string& view = message.caller.webview_label;
  if (command == "new") return make(message);
  if (command == "append" || command == "prepend" || command == "insert") return add_items(message, command);
  if (command == "remove") return remove(message, false);
  if (command == "remove_at") return remove(message, true);
  if (command == "create_default") {
    // Children are registered before their parent, because a parent stores their numbers. With the
    // next number at 5, the seven entries get 5 to 11, Edit gets 12 and the default menu 13.
    MenuNode edit = menu_node(MenuKind::submenu, "edit", "Edit");
    for (const auto name : {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "SelectAll"}) {
      const auto* standard = standard_entry(name);
      edit.children.push_back(
          resources_->add_menu(view, menu_node(MenuKind::predefined, name, std::string(standard->text), name)));
    }
    MenuNode menu = menu_node(MenuKind::menu, "default");
    menu.children.push_back(resources_->add_menu(view, std::move(edit)));
    const ResourceId rid = resources_->add_menu(view, std::move(menu));
    return reference(view, rid);
  }
  // The application-wide menus of another desktop system; there is nothing of the kind here.
  if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") return Json(nullptr);
  // Looked up for every remaining command, but a failure is only returned by the branches that
  // need the node.
  auto found = node(message);
  if (command == "items" || command == "get" || command == "popup" || command == "set_as_app_menu" ||
      command == "set_as_window_menu") {
    if (!found) return found.error();
    MenuNode& menu = *found.value();
    if (!holds_items(menu.kind)) return Error{"resource is no menu or submenu"};
    if (command == "items") {
      Json items = Json::array();
      for (const auto child : menu.children) items.push_back(reference(view, child));
      return items;
    }
    if (command == "get") {
      auto id = string_argument(message, "id");
      if (!id) return id.error();
      for (const auto child : menu.children) {
        const MenuNode* item = resources_->menu(view, child);
        if (item && item->id == id.value()) return reference(view, child);
      }
      return Json(nullptr);
    }
    // Built for popup and for both attach commands, so a menu nested too deeply is refused before
    // it is shown or attached.
    auto shown = entries(view, menu, 0);
    if (!shown) return shown.error();
    // Cannot fail here: node above already read the same argument successfully.
    const ResourceId rid = id_argument(message, "rid").value();
    if (command == "popup") {
      if (!windows_->popup_menu(message.caller.window_label, std::move(shown).value())) {
        return Error{"the menu could not be shown"};
      }
      return Json(nullptr);
    }
    // The attach commands answer with the menu they replace, or null when there was none or it has
    // since been closed.
    Json previous = nullptr;
    if (command == "set_as_app_menu") {
      if (app_menu_) previous = reference(app_menu_->webview, app_menu_->rid);
      app_menu_ = Attached{view, rid};
    } else {
      auto window = optional_string_argument(message, "window");
      if (!window) return window.error();
      // Without a window argument the caller's own window is meant; in refresh_bars a per-window
      // menu wins over the app menu for that window.
      const std::string label = window.value().value_or(message.caller.window_label);
      if (const auto at = window_menus_.find(label); at != window_menus_.end()) {
        previous = reference(at->second.webview, at->second.rid);
      }
      window_menus_[label] = Attached{view, rid};
    }
    refresh_bars();
    return previous;
  }
  if (!found) return found.error();
  MenuNode& item = *found.value();
  // Getters overwrite this; a setter that succeeds leaves it null as its answer.
  Result<Json> answer = Json(nullptr);
  if (command == "text") {
    answer = Json(item.text);
  } else if (command == "is_enabled") {
    answer = Json(item.enabled);
  } else if (command == "is_checked") {
    // Only check items have a checked state; other kinds get an error rather than false.
    answer = item.kind == MenuKind::check ? Result<Json>(Json(item.checked)) : Error{"the item cannot be checked"};
  } else if (command == "set_text") {
    auto text = string_argument(message, "text");
    // The comma expression stores the text and yields null as the answer; without a valid text
    // argument the node is left unchanged.
    answer = text ? (item.text = text.value(), Json(nullptr)) : Result<Json>(text.error());
  } else if (command == "set_enabled") {
    const auto& args = std::get<Json>(message.args);
    answer = args.contains("enabled") && args["enabled"].is_boolean()
                 ? (item.enabled = args["enabled"].get<bool>(), Result<Json>(Json(nullptr)))
                 : Error{"invalid args `enabled` for command `set_enabled`: expected a boolean"};
  } else if (command == "set_checked") {
    const auto& args = std::get<Json>(message.args);
    if (item.kind != MenuKind::check) {
      answer = Error{"the item cannot be checked"};
    } else if (!args.contains("checked") || !args["checked"].is_boolean()) {
      answer = Error{"invalid args `checked` for command `set_checked`: expected a boolean"};
    } else {
      item.checked = args["checked"].get<bool>();
    }
  } else if (command == "set_accelerator") {
    auto accelerator = optional_string_argument(message, "accelerator");
    answer = accelerator ? (item.accelerator = accelerator.value(), Json(nullptr)) : Result<Json>(accelerator.error());
  } else if (command == "set_icon") {
    const auto& args = std::get<Json>(message.args);
    // A missing icon counts as null and clears the icon; any other value must name an image of the
    // same web view.
    const Json icon = args.contains("icon") ? args["icon"] : Json(nullptr);
    if (icon.is_null()) {
      item.icon.reset();
    } else if (const auto image = page_id(icon); !image || !resources_->image(view, *image)) {
      answer = Error{"invalid args `icon` for command `set_icon`: expected an image's resource id or null"};
    } else {
      item.icon = *image;
    }
  }
  // Only a setter that succeeded can change what a bar shows; set_as_app_menu and
  // set_as_window_menu returned earlier after their own refresh.
  if (answer && command.starts_with("set_")) refresh_bars();
  return answer;
}

// Option values of the wrong type are ignored and the defaults kept. An unknown kind, an unknown
// standard item or a bad items list fails the whole call before anything is registered.
Result<Json> MenuModule::make(const CommandMessage& message) {
  const std::string& view = message.caller.webview_label;
  auto kind_text = string_argument(message, "kind");
  if (!kind_text) return kind_text.error();
  const auto kind = kind_named(kind_text.value());
  if (!kind) return Error{"unknown menu kind " + kind_text.value()};
  const auto& args = std::get<Json>(message.args);
  const Json options = args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  MenuNode node = menu_node(*kind);
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    return options.contains(key) && options[key].is_string() ? std::optional(options[key].get<std::string>())
                                                             : std::nullopt;
  };
  node.text = text_of("text").value_or("");
  node.accelerator = text_of("accelerator");
  if (options.contains("enabled") && options["enabled"].is_boolean()) node.enabled = options["enabled"].get<bool>();
  if (options.contains("checked") && options["checked"].is_boolean()) node.checked = options["checked"].get<bool>();
  // A standard entry is named by options.item; its label is that entry's text unless options.text
  // was given, so "SelectAll" without text gets "Select All".
  if (*kind == MenuKind::predefined) {
    const auto* standard = standard_entry(text_of("item").value_or(""));
    if (!standard) return Error{"unknown standard menu item " + text_of("item").value_or("")};
    node.predefined = std::string(standard->name);
    if (node.text.empty()) node.text = std::string(standard->text);
  }
  if (options.contains("items")) {
    // Children must already exist in this web view and may not be top-level menus. The new node
    // cannot contain itself, since it has no number yet.
    if (!holds_items(*kind)) return Error{"only a menu or a submenu holds items"};
    auto rids = item_list(options["items"], "new");
    if (!rids) return rids.error();
    for (const auto rid : rids.value()) {
      const MenuNode* child = resources_->menu(view, rid);
      if (!child || child->kind == MenuKind::menu)
        return Error{"resource id " + std::to_string(rid) + " is no menu item"};
    }
    node.children = std::move(rids).value();
  }
  const auto id = text_of("id");
  const ResourceId rid = resources_->add_menu(view, std::move(node));
  // The id defaults to "m" plus the number, for example "m7" for number 7. It can only be set
  // after add_menu has chosen the number.
  resources_->menu(view, rid)->id = id.value_or("m" + std::to_string(rid));
  return Json::array({rid, resources_->menu(view, rid)->id});
}

// Every child is checked before the list changes, so the call adds all of the items or none of
// them.
Result<Json> MenuModule::add_items(const CommandMessage& message, std::string_view command) {
  const std::string& view = message.caller.webview_label;
  auto found = node(message);
  if (!found) return found.error();
  MenuNode& menu = *found.value();
  if (!holds_items(menu.kind)) return Error{"only a menu or a submenu holds items"};
  const auto& args = std::get<Json>(message.args);
  auto rids = item_list(args.contains("items") ? args["items"] : Json(nullptr), command);
  if (!rids) return rids.error();
  const ResourceId own_rid = id_argument(message, "rid").value();
  for (const auto rid : rids.value()) {
    const MenuNode* child = resources_->menu(view, rid);
    if (!child || child->kind == MenuKind::menu)
      return Error{"resource id " + std::to_string(rid) + " is no menu item"};
    // Only direct self-containment is refused here; a loop through other submenus surfaces when
    // entries walks past kMaxDepth.
    if (rid == own_rid) return Error{"a menu cannot hold itself"};
  }
  // Append inserts after the last child. Insert accepts 0 up to the child count inclusive: with 3
  // children, position 3 appends and 4 fails.
  std::size_t position = command == "prepend" ? 0 : menu.children.size();
  if (command == "insert") {
    auto at = integer_argument(message, "position");
    if (!at) return at.error();
    if (at.value() < 0 || static_cast<std::size_t>(at.value()) > menu.children.size()) {
      return Error{"position " + std::to_string(at.value()) + " is outside the menu"};
    }
    position = static_cast<std::size_t>(at.value());
  }
  menu.children.insert(menu.children.begin() + static_cast<std::ptrdiff_t>(position), rids.value().begin(),
                       rids.value().end());
  refresh_bars();
  return Json(nullptr);
}

// remove_at answers with the removed item's reference, taken before erasing; remove answers null.
Result<Json> MenuModule::remove(const CommandMessage& message, bool at_position) {
  const std::string& view = message.caller.webview_label;
  auto found = node(message);
  if (!found) return found.error();
  MenuNode& menu = *found.value();
  if (!holds_items(menu.kind)) return Error{"only a menu or a submenu holds items"};
  Json removed = nullptr;
  if (at_position) {
    auto at = integer_argument(message, "position");
    if (!at) return at.error();
    // A position outside the list removes nothing and is not an error; the answer is then null.
    if (at.value() >= 0 && static_cast<std::size_t>(at.value()) < menu.children.size()) {
      const auto index = static_cast<std::ptrdiff_t>(at.value());
      removed = reference(view, menu.children[static_cast<std::size_t>(index)]);
      menu.children.erase(menu.children.begin() + index);
    }
  } else {
    const auto& args = std::get<Json>(message.args);
    // The single item is wrapped in an array so that item_list applies the same [rid, kind] check.
    // Only its first occurrence among the children is removed.
    auto rids = item_list(Json::array({args.contains("item") ? args["item"] : Json(nullptr)}), "remove");
    if (!rids) return rids.error();
    const auto at = std::find(menu.children.begin(), menu.children.end(), rids.value()[0]);
    if (at == menu.children.end()) return Error{"the item is not in the menu"};
    menu.children.erase(at);
  }
  refresh_bars();
  return removed;
}

// Recurses into submenus with depth + 1 from a root call at 0. Submenus may therefore nest 16
// levels below the root, and a 17th level fails the whole tree.
Result<std::vector<MenuEntry>> MenuModule::entries(std::string_view webview, const MenuNode& menu, int depth) const {
  if (depth > kMaxDepth) return Error{"the menu is nested too deeply (or holds itself)"};
  std::vector<MenuEntry> shown;
  for (const auto rid : menu.children) {
    const MenuNode* item = resources_->menu(webview, rid);
    if (!item) continue;  // closed meanwhile
    // Only predefined entries named "Separator" become separators, and only check items are
    // checkable.
    MenuEntry entry{.rid = rid,
                    .text = item->text,
                    .enabled = item->enabled,
                    .checkable = item->kind == MenuKind::check,
                    .checked = item->checked,
                    .separator = item->kind == MenuKind::predefined && item->predefined == "Separator",
                    .accelerator = item->accelerator,
                    .submenu = item->kind == MenuKind::submenu,
                    .children = {}};
    if (entry.submenu) {
      auto children = entries(webview, *item, depth + 1);
      if (!children) return children.error();
      entry.children = std::move(children).value();
    }
    shown.push_back(std::move(entry));
  }
  return shown;
}

// For each open window, its own attached menu wins over the app menu. If the attached node is gone
// or its tree fails the depth check, the bar is cleared with nullopt.
void MenuModule::refresh_bars() {
  for (const auto& label : windows_->window_labels()) {
    const auto at = window_menus_.find(label);
    const std::optional<Attached> attached = at != window_menus_.end() ? std::optional(at->second) : app_menu_;
    const MenuNode* menu = attached ? resources_->menu(attached->webview, attached->rid) : nullptr;
    // The "none" error only routes the no-menu case to the same nullopt as a failed walk; its text
    // is never shown.
    auto shown = menu ? entries(attached->webview, *menu, 0) : Result<std::vector<MenuEntry>>(Error{"none"});
    windows_->set_menu_bar(label, shown ? std::optional(std::move(shown).value()) : std::nullopt);
  }
}

// Standard entries act on the web view and raise no event; the separator has no editing command
// and does nothing.
void MenuModule::menu_chosen(std::string_view webview_label, ResourceId rid) {
  const MenuNode* item = resources_->menu(webview_label, rid);
  if (!item) return;
  if (item->kind == MenuKind::predefined) {
    const auto* standard = standard_entry(item->predefined);
    if (standard && !standard->editing_command.empty()) {
      windows_->run_editing_command(webview_label, standard->editing_command);
    }
    return;
  }
  // A check item flips its state before the event is sent, so a page that reads is_checked in its
  // handler sees the new value.
  if (MenuNode* chosen = resources_->menu(webview_label, rid); chosen->kind == MenuKind::check) {
    chosen->checked = !chosen->checked;
  }
  // The event carries the item's id, not its number, and goes to the web view that owns the menu.
  events_->deliver("menu", Json(item->id), std::string(webview_label));
}

void MenuModule::page_started(std::string_view webview_label) {
  // The resources module drops the old document's menus; bars that showed them go too.
  if (app_menu_ && app_menu_->webview == webview_label) app_menu_.reset();
  // Windows whose own menu came from this web view fall back to the app menu, if one from another
  // web view remains.
  std::erase_if(window_menus_, [&](const auto& entry) { return entry.second.webview == webview_label; });
  refresh_bars();
}

}  // namespace qv

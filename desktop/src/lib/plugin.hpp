#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "command.hpp"

namespace qv {

// A module whose commands the page reaches as "plugin:<name>|<command>" after the grant check.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs once while the application is built; a failure stops the start.
  virtual Status setup() { return success(); }
  // Injected into every page of the host's windows before the page's own scripts; empty for none.
  virtual std::string_view page_script() const { return {}; }
  // False leaves the call to the shell's refusal "Command <command> not found". True means the responder
  // has replied or will reply once the command's task ends.
  virtual bool handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>& scope) = 0;
  // A web view starts a new document: what the old one registered is gone with it.
  virtual void page_started(std::string_view /*webview_label*/) {}
  // A menu entry of the web view's menus was chosen (the menu module's own entries).
  virtual void menu_chosen(std::string_view /*webview_label*/, ResourceId /*rid*/) {}
};

}  // namespace qv

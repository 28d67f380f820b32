#include "event_module.hpp"

#include <algorithm>
#include <cctype>

#include "shell.hpp"

namespace qv {
namespace {

Result<std::string> event_argument(const CommandMessage& message) {
  auto event = string_argument(message, "event");
  if (!event) return event.error();
  if (!valid_event_name(event.value())) {
    return Error{"invalid event name " + event.value() +
                 ": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"};
  }
  return event;
}

// The label an emit_to aims at; none for the target kind "Any".
Result<std::optional<std::string>> target_label(const CommandMessage& message) {
  const auto& args = std::get<Json>(message.args);
  const auto target = args.find("target");
  if (target == args.end() || !target->is_object() || !target->contains("kind") || !(*target)["kind"].is_string()) {
    return Error{"invalid args `target` for command `" + message.name + "`: expected {kind, label}"};
  }
  const std::string kind = (*target)["kind"].get<std::string>();
  if (kind == "Any") return std::optional<std::string>{};
  if (kind != "AnyLabel" && kind != "Window" && kind != "Webview" && kind != "WebviewWindow") {
    return Error{"unknown event target kind " + kind};
  }
  if (!target->contains("label") || !(*target)["label"].is_string()) {
    return Error{"invalid args `target` for command `" + message.name + "`: the target needs a label"};
  }
  return std::optional<std::string>((*target)["label"].get<std::string>());
}

}  // namespace

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

bool EventModule::handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) {
  Result<Json> answer = Error{""};
  if (command == "listen") {
    answer = listen(message);
  } else if (command == "unlisten") {
    answer = unlisten(message);
  } else if (command == "emit" || command == "emit_to") {
    answer = emit(message, command == "emit_to");
  } else {
    return false;
  }
  answer ? message.responder.reply(std::move(answer).value()) : message.responder.reject(answer.error().message);
  return true;
}

void EventModule::page_started(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.webview_label == webview_label; });
}

Result<Json> EventModule::listen(const CommandMessage& message) {
  auto event = event_argument(message);
  if (!event) return event.error();
  auto handler = integer_argument(message, "handler");
  if (!handler) return handler.error();
  const std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, event.value(), message.caller.webview_label, handler.value()});
  return Json(id);
}

Result<Json> EventModule::unlisten(const CommandMessage& message) {
  auto event = event_argument(message);
  if (!event) return event.error();
  auto id = id_argument(message, "eventId");
  if (!id) return id.error();
  // Only the page that listened may stop its own listener.
  std::erase_if(listeners_, [&](const Listener& listener) {
    return listener.id == id.value() && listener.event == event.value() &&
           listener.webview_label == message.caller.webview_label;
  });
  return Json(nullptr);
}

Result<Json> EventModule::emit(const CommandMessage& message, bool to_target) {
  auto event = event_argument(message);
  if (!event) return event.error();
  std::optional<std::string> label;
  if (to_target) {
    auto target = target_label(message);
    if (!target) return target.error();
    label = target.value();
  }
  const auto& args = std::get<Json>(message.args);
  deliver(event.value(), args.contains("payload") ? args["payload"] : Json(nullptr), label);
  return Json(nullptr);
}

void EventModule::deliver(std::string_view event, const Json& payload, const std::optional<std::string>& target) {
  const std::vector<std::string> open_views = windows_->window_labels();
  for (const auto& listener : listeners_) {
    if (listener.event != event || (target && listener.webview_label != *target)) continue;
    if (std::find(open_views.begin(), open_views.end(), listener.webview_label) == open_views.end()) continue;
    const Json delivered{{"event", listener.event}, {"id", listener.id}, {"payload", payload}};
    // JSON text in ASCII is a valid script expression (U+2028 and U+2029 come out escaped).
    windows_->run_page_script(listener.webview_label,
                              "window." + std::string(kBridgeGlobalName) + " && window." +
                                  std::string(kBridgeGlobalName) + ".deliver(" + std::to_string(listener.handler) +
                                  ", " + delivered.dump(-1, ' ', true, Json::error_handler_t::replace) + ");");
  }
}

}  // namespace qv

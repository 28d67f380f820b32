/*
 * Handles the page's event commands and fans host and page emits out to listeners. handle sends
 * listen, unlisten, emit and emit_to to their methods and answers through the message's responder.
 * Listeners sit in a map from event name to a vector, and every insert and every remove_listeners
 * call keeps listener_count_ equal to their total. deliver groups the matching listeners of open
 * web views and runs one script per web view through WindowControl. page_started drops a web
 * view's listeners when its document starts afresh.
 */
#include "event_module.hpp"

#include <algorithm>
#include <cctype>

#include "shell.hpp"

namespace qv {
namespace {

// The size check runs before the character check. So "a b" is refused for its characters, while a
// 300-byte name is refused naming only its length.
Result<std::string> event_argument(const CommandMessage& message) {
  auto event = string_argument(message, "event");
  if (!event) return event.error();
  // Checked first, so that no refusal repeats an overlong name back to the page.
  if (event.value().size() > kMaxEventNameBytes) {
    return Error{"invalid event name of " + std::to_string(event.value().size()) + " bytes: at most " +
                 std::to_string(kMaxEventNameBytes) + " bytes are allowed"};
  }
  if (!valid_event_name(event.value())) {
    return Error{"invalid event name " + event.value() +
                 ": only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed"};
  }
  return event;
}

// Calls the listeners of one web view with one emit: one script and one payload however many listen, so an emit
// costs the payload's size once. A listener that throws keeps none of the others from their call.
constexpr std::string_view kDeliveryScript = R"JS((function (host, event, payload, listeners) {
  if (!host) return;
  for (var i = 0; i < listeners.length; i++) {
    try { host.deliver(listeners[i][0], { event: event, id: listeners[i][1], payload: payload }); }
    catch (error) { setTimeout(function () { throw error; }); }
  }
}))JS";

// The label an emit_to aims at; none for the target kind "Any".
Result<std::optional<std::string>> target_label(const CommandMessage& message) {
  // The target must be an object with a string "kind", and every kind except "Any" also needs a
  // string "label".
  const auto& args = std::get<Json>(message.args);
  const auto target = args.find("target");
  if (target == args.end() || !target->is_object() || !target->contains("kind") || !(*target)["kind"].is_string()) {
    return Error{"invalid args `target` for command `" + message.name + "`: expected {kind, label}"};
  }
  const std::string kind = (*target)["kind"].get<std::string>();
  if (kind == "Any") return std::optional<std::string>{};
  // All four named kinds yield only a label, which deliver matches against each listener's web
  // view label.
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
  // For example "quotes/ready" passes, while "" and "a.b" fail.
  return !name.empty() && name.size() <= kMaxEventNameBytes && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

bool EventModule::handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>&) {
  // A placeholder only: each branch that goes on assigns answer. An unknown command returns false
  // before answer is read, telling the caller the command is not this module's.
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
  // Exactly one of reply or reject is called for each handled command.
  answer ? message.responder.reply(std::move(answer).value()) : message.responder.reject(answer.error().message);
  return true;
}

template <typename Pick>
void EventModule::remove_listeners(std::map<std::string, std::vector<Listener>, std::less<>>::iterator event,
                                   Pick gone) {
  // erase_if returns how many listeners went, which keeps listener_count_ equal to the sum of all
  // vectors. Erasing the emptied entry invalidates `event`.
  listener_count_ -= std::erase_if(event->second, gone);
  if (event->second.empty()) listeners_.erase(event);
}

void EventModule::page_started(std::string_view webview_label) {
  for (auto event = listeners_.begin(); event != listeners_.end();) {
    // The next iterator is taken before the call because remove_listeners may erase the current
    // entry.
    const auto next = std::next(event);
    remove_listeners(event, [&](const Listener& listener) { return listener.webview_label == webview_label; });
    event = next;
  }
}

Result<Json> EventModule::listen(const CommandMessage& message) {
  auto event = event_argument(message);
  if (!event) return event.error();
  auto handler = integer_argument(message, "handler");
  if (!handler) return handler.error();
  // The total cap is checked before listeners_[...] so that a refused listen never adds an empty
  // entry for a new name.
  if (listener_count_ >= kMaxListeners) {
    return Error{"too many event listeners: at most " + std::to_string(kMaxListeners) + " in all"};
  }
  auto& same_event = listeners_[event.value()];
  if (same_event.size() >= kMaxListenersPerEvent) {
    return Error{"too many listeners for the event " + event.value() + ": at most " +
                 std::to_string(kMaxListenersPerEvent)};
  }
  // Ids start at 1 and only grow, so unlisten with a stale id cannot remove a newer listener.
  const std::uint64_t id = next_id_++;
  same_event.push_back(Listener{id, message.caller.webview_label, handler.value()});
  ++listener_count_;
  return Json(id);
}

Result<Json> EventModule::unlisten(const CommandMessage& message) {
  auto event = event_argument(message);
  if (!event) return event.error();
  auto id = id_argument(message, "eventId");
  if (!id) return id.error();
  // Only the page that listened may stop its own listener.
  if (const auto listening = listeners_.find(event.value()); listening != listeners_.end()) {
    remove_listeners(listening, [&](const Listener& listener) {
      return listener.id == id.value() && listener.webview_label == message.caller.webview_label;
    });
  }
  // An unknown event or id, or another page's listener, still answers null; once its arguments
  // parse, unlisten never fails.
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
  // A missing payload is sent as null; any other payload is passed on as given.
  deliver(event.value(), args.contains("payload") ? args["payload"] : Json(nullptr), label);
  return Json(nullptr);
}

void EventModule::deliver(std::string_view event, const Json& payload, const std::optional<std::string>& target) {
  const auto listening = listeners_.find(event);
  if (listening == listeners_.end()) return;
  // Listeners of web views that are no longer open are skipped here, not removed.
  const std::vector<std::string> open_views = windows_->window_labels();
  std::map<std::string, Json, std::less<>> reached;  // web view → [[handler, listener id], …]
  for (const auto& listener : listening->second) {
    if (target && listener.webview_label != *target) continue;
    if (std::find(open_views.begin(), open_views.end(), listener.webview_label) == open_views.end()) continue;
    // std::map keeps the views in label order, and each view's calls stay in listen order. For
    // example, two listeners in "main" and one in "side" give two scripts, the first holding two
    // pairs.
    auto& calls = reached.try_emplace(listener.webview_label, Json::array()).first->second;
    calls.push_back(Json::array({listener.handler, listener.id}));
  }
  if (reached.empty()) return;
  // JSON text in ASCII is a valid script expression (U+2028 and U+2029 come out escaped). The payload is written out
  // once, whatever the number of web views and listeners.
  const auto script_value = [](const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); };
  // Holds the script, the bridge global, the event name and the payload once; each web view
  // appends only its own calls array.
  const std::string call_head = std::string(kDeliveryScript) + "(window." + std::string(kBridgeGlobalName) + ", " +
                                script_value(Json(std::string(event))) + ", " + script_value(payload) + ", ";
  for (const auto& [view, calls] : reached) windows_->run_page_script(view, call_head + script_value(calls) + ");");
}

}  // namespace qv

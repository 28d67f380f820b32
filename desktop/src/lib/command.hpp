#pragma once
// A page's call of a host command, as the shell hands it to handlers and plugins.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grants.hpp"
#include "result.hpp"

namespace qv {

using Json = nlohmann::json;

struct CommandOutcome {
  bool ok = true;
  Json value;         // the reply when ok
  std::string error;  // the rejection text otherwise

  static CommandOutcome reply(Json value) { return {true, std::move(value), {}}; }
  static CommandOutcome reject(std::string text) { return {false, nullptr, std::move(text)}; }
};

// Settles the page's promise; the first call wins, later ones are dropped.
class Responder {
 public:
  explicit Responder(std::function<void(CommandOutcome)> deliver)
      : state_(std::make_shared<State>(State{std::move(deliver), false})) {}
  void respond(CommandOutcome outcome) const {
    if (!state_ || state_->done) return;
    state_->done = true;
    auto deliver = std::move(state_->deliver);
    deliver(std::move(outcome));
  }
  void reply(Json value) const { respond(CommandOutcome::reply(std::move(value))); }
  void reject(std::string text) const { respond(CommandOutcome::reject(std::move(text))); }

 private:
  struct State {
    std::function<void(CommandOutcome)> deliver;
    bool done;
  };
  std::shared_ptr<State> state_;
};

struct CallerInfo {
  std::string window_label;
  std::string webview_label;
  bool local = false;
  std::string url;
  Caller view() const { return Caller{window_label, webview_label, local, url}; }
};

using RawPayload = std::vector<std::uint8_t>;

struct CommandMessage {
  std::string name;
  std::variant<Json, RawPayload> args;
  CallerInfo caller;
  Responder responder;
};

// A reply as JSON text for the page. A system text that is not UTF-8 (a folder name) must not end the program:
// such bytes reach the page as U+FFFD.
std::string reply_json_text(const Json& value);

// The shell's argument reading; its texts become the page's rejection messages.
Result<std::string> string_argument(const CommandMessage& message, std::string_view key);
Result<std::optional<std::string>> optional_string_argument(const CommandMessage& message, std::string_view key);
Result<std::vector<std::string>> string_list_argument(const CommandMessage& message, std::string_view key);
Result<std::vector<std::uint8_t>> byte_list_argument(const CommandMessage& message, std::string_view key);
Result<std::int64_t> integer_argument(const CommandMessage& message, std::string_view key);
Result<double> number_argument(const CommandMessage& message, std::string_view key);

// A number the host handed the page (a resource, a listener). The page's numbers are exact only up to 2^53 - 1, and
// an id is never cut to a narrower width: a larger number, a negative one or a fraction names nothing.
using ResourceId = std::uint64_t;
inline constexpr ResourceId kMaxPageId = (ResourceId{1} << 53) - 1;
std::optional<ResourceId> page_id(const Json& value);
Result<ResourceId> id_argument(const CommandMessage& message, std::string_view key);

}  // namespace qv

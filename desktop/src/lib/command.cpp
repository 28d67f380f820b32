/*
 * Reads typed arguments out of a page's command call and words the errors the page receives. Each
 * reader looks up its key through member, which refuses raw byte payloads. member treats a missing
 * key, or arguments that are not a JSON object, as absent. The reader then checks the value's type
 * before converting it, and invalid_args words any mismatch with json_kind's description of what
 * arrived.
 */
#include "command.hpp"

#include <algorithm>

namespace qv {
namespace {

// Strings are dumped with the replace handler, so bytes that are not UTF-8 come out as U+FFFD
// instead of making dump throw.
std::string json_kind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The returned pointer refers into message.args and is valid only while the message lives. nullptr
// means an optional key was absent.
Result<const Json*> member(const CommandMessage& message, std::string_view key, bool required) {
  if (std::holds_alternative<RawPayload>(message.args)) {
    return Error{"command " + message.name + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload"};
  }
  const Json& args = std::get<Json>(message.args);
  // Arguments that are not an object, such as an array or a scalar, have no members, so every key
  // reads as missing.
  const auto found = args.is_object() ? args.find(key) : args.end();
  if (found == args.end()) {
    if (!required) return static_cast<const Json*>(nullptr);
    return Error{"command " + message.name + " missing required key " + std::string(key)};
  }
  return &*found;
}

Error invalid_args(const CommandMessage& message, std::string_view key, const Json& value, std::string_view expected) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + message.name +
               "`: invalid type: " + json_kind(value) + ", expected " + std::string(expected)};
}

}  // namespace

std::string reply_json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Result<std::string> string_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  if (!value.is_string()) return invalid_args(message, key, value, "a string");
  return value.get<std::string>();
}

Result<std::optional<std::string>> optional_string_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, false);
  if (!found) return found.error();
  const Json* value = found.value();
  // An explicit null and a missing key both give an empty optional.
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return invalid_args(message, key, *value, "a string");
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::vector<std::string>> string_list_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  // An empty array passes and gives an empty list.
  const bool all_texts =
      value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
  if (!all_texts) return invalid_args(message, key, value, "a sequence of strings");
  return value.get<std::vector<std::string>>();
}

Result<std::vector<std::uint8_t>> byte_list_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  // Each item must be an unsigned integer no larger than 255. nlohmann's parser stores
  // non-negative integers as unsigned, while -1, 256 or 1.5 reject the whole list.
  const bool all_bytes = value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) {
                           return item.is_number_unsigned() && item.get<std::uint64_t>() <= 255;
                         });
  if (!all_bytes) return invalid_args(message, key, value, "a sequence of bytes");
  return value.get<std::vector<std::uint8_t>>();
}

Result<std::int64_t> integer_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  // Signed and unsigned integers pass; a floating value such as 2.0 is refused.
  if (!value.is_number_integer()) return invalid_args(message, key, value, "an integer");
  return value.get<std::int64_t>();
}

std::optional<ResourceId> page_id(const Json& value) {
  // For example, 7 gives id 7, while -1 is not unsigned and 2^53 exceeds kMaxPageId, so both give
  // none.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > kMaxPageId) return std::nullopt;
  return value.get<std::uint64_t>();
}

Result<ResourceId> id_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  if (const auto id = page_id(value)) return *id;
  const std::string expected = "an id from 0 to " + std::to_string(kMaxPageId);
  // An integer that page_id refused, negative or above 2^53 - 1, gets an "invalid value" message.
  // A fraction or a string gets "invalid type".
  if (!value.is_number_integer()) return invalid_args(message, key, value, expected);
  return Error{"invalid args `" + std::string(key) + "` for command `" + message.name +
               "`: invalid value: " + json_kind(value) + ", expected " + expected};
}

Result<double> number_argument(const CommandMessage& message, std::string_view key) {
  auto found = member(message, key, true);
  if (!found) return found.error();
  const Json& value = *found.value();
  // Integers are accepted too and converted to double.
  if (!value.is_number()) return invalid_args(message, key, value, "a number");
  return value.get<double>();
}

}  // namespace qv

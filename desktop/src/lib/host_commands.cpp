/*
 * Handles only "greet", replying with a greeting that uses the "name" argument or rejecting with
 * that argument's error; false means the command was not handled.
 */
#include "host_commands.hpp"

namespace qv {

bool handle_command(CommandMessage& message) {
  if (message.name != "greet") return false;
  auto name = string_argument(message, "name");
  if (!name) {
    message.responder.reject(name.error().message);
  } else {
    message.responder.reply("Hello, " + name.value() + "! You have been greeted by the Quorvex desktop host.");
  }
  return true;
}

}  // namespace qv

#pragma once
#include "command.hpp"

namespace qv {

// The program's own command handler: it knows `greet` and nothing else.
bool handle_command(CommandMessage& message);

}  // namespace qv

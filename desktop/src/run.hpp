#pragma once
#include <source_location>
#include <string_view>

namespace qv {

// The process's fatal end: a report on standard error, then the fail-fast exit with status 7.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// Assembles the application and runs its event loop; the process ends in here.
[[noreturn]] void run();

[[noreturn]] void host_main();

}  // namespace qv

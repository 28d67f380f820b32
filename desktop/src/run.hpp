#pragma once
#include <functional>
#include <source_location>
#include <string_view>

#include "context.hpp"
#include "result.hpp"
#include "shell.hpp"

namespace qv {

// The process's fatal end: a report on standard error, then the fail-fast exit with status 7.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

using ContextBuilder = std::function<Result<ApplicationContext>(const AssetDescriptor&)>;

// Makes the application context on a thread of its own with an 8 MiB stack and waits for it; a failure on
// either side is fatal.
ApplicationContext make_context(const AssetDescriptor& descriptor, const ContextBuilder& build);

// Start-up in its fixed order on the given platform: builder, link opener, command handler, context, then build
// and run. The process ends in here with the loop's exit code.
[[noreturn]] void run_on(Backend& backend);

// run_on with the GTK backend.
[[noreturn]] void run();

[[noreturn]] void host_main();

}  // namespace qv

#pragma once
// The shell's own command modules. Their grants come from the compiled-in table; commands they do not
// answer are refused as not found.
#include <memory>
#include <vector>

#include "context.hpp"
#include "plugin.hpp"

namespace qv {

class Backend;

// In registration order: path, event, window, webview, app, resources, image, menu.
std::vector<std::unique_ptr<Plugin>> builtin_modules(const ApplicationContext& context, Backend& platform);

}  // namespace qv

#include "gio_launcher.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"

namespace qv::gtk {

void GioLauncher::launch(std::string_view url, std::function<void(std::string error)> done) {
  // Asynchronous, so a slow handler lookup never stalls the window; the callback settles the page's promise.
  auto pending = std::make_unique<std::function<void(std::string)>>(std::move(done));
  const std::string address(url);
  g_app_info_launch_default_for_uri_async(
      address.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> callback(static_cast<std::function<void(std::string)>*>(data));
        GError* raw_error = nullptr;
        const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
        GErrorPtr error(raw_error);
        (*callback)(launched ? std::string() : std::string(error ? error->message : "the address could not be opened"));
      },
      pending.release());  // owned again by the callback
}

}  // namespace qv::gtk

/*
 * Opens addresses with the desktop's default handler and shows files in the file manager, both
 * asynchronously through GIO. Each operation moves its completion callback to the heap and passes
 * the raw pointer as GLib user data; the finishing callback takes it back into a unique_ptr, so it
 * is freed once on every path. reveal first gets the session bus, then asks the file-manager
 * service to show the item. If either step fails, it falls back to launch on the item's folder, so
 * done is called once on every path.
 */
#include "gio_launcher.hpp"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"

namespace qv::gtk {

void GioLauncher::launch(std::string_view url, std::function<void(std::string error)> done) {
  // Asynchronous, so a slow handler lookup never stalls the window; the callback settles the page's promise.
  auto pending = std::make_unique<std::function<void(std::string)>>(std::move(done));
  // The copy owns the address's text, since GIO needs a NUL-terminated string.
  const std::string address(url);
  g_app_info_launch_default_for_uri_async(
      address.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> callback(
            static_cast<std::function<void(std::string)>*>(data));
        GError* raw_error = nullptr;
        const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw_error);
        GErrorPtr error(raw_error);
        (*callback)(launched ? std::string() : std::string(error ? error->message : "the address could not be opened"));
      },
      pending.release());  // owned again by the callback
}

namespace {

// Everything reveal needs across its two asynchronous steps, owned by whichever callback is
// pending.
struct PendingReveal {
  GioLauncher* launcher;
  std::string item_uri;
  std::string folder_uri;
  std::function<void(std::string)> done;
};

// The file manager could not be asked: its folder opens with the default handler instead.
void open_folder(std::unique_ptr<PendingReveal> pending) {
  pending->launcher->launch(pending->folder_uri, std::move(pending->done));
}

}  // namespace

void GioLauncher::reveal(std::string_view path, std::function<void(std::string error)> done) {
  auto file = adopt(g_file_new_for_path(std::string(path).c_str()));
  auto parent = adopt(g_file_get_parent(file.get()));
  GCharPtr item_uri(g_file_get_uri(file.get()));
  // A path with no parent, such as "/", uses its own URI as the folder to fall back to.
  GCharPtr folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
  auto pending =
      std::make_unique<PendingReveal>(PendingReveal{this, item_uri.get(), folder_uri.get(), std::move(done)});
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
        GError* raw_error = nullptr;
        auto bus = adopt(g_bus_get_finish(result, &raw_error));
        GErrorPtr error(raw_error);
        // A failed bus lookup goes straight to opening the folder; the error is only freed.
        if (!bus) return open_folder(std::move(pending));
        // ShowItems takes a NULL-terminated list of URIs and a startup id, left empty here.
        const gchar* items[] = {pending->item_uri.c_str(), nullptr};
        g_dbus_connection_call(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* called, gpointer held) {
              std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(held));
              GError* raw = nullptr;
              GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), called, &raw);
              GErrorPtr call_error(raw);
              if (reply == nullptr) return open_folder(std::move(pending));
              // The reply carries nothing needed; its arrival means the file manager took the
              // request.
              g_variant_unref(reply);
              pending->done("");
            },
            pending.release());  // owned again by the reply callback
      },
      pending.release());  // owned again by the bus callback
}

}  // namespace qv::gtk

// The yardstick for the host's start-up and memory: a bare WebKitGTK window that shows a page from a
// custom scheme, files read from a folder, nothing else.
//   bare_window <folder> <never|always>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

// The folder given as the first argument; serve prefixes every request path with it, so it is set
// before any page loads.
static std::string g_root;

static void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // An empty path or "/" falls back to /index.html.
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  // Any read failure finishes the request with a not-found error and no body.
  if (!g_file_get_contents((g_root + path).c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The type comes from the suffix alone; for example, "/logo.png" goes out as text/html.
  const char* type = g_str_has_suffix(path.c_str(), ".js") ? "text/javascript"
                     : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                     : g_str_has_suffix(path.c_str(), ".svg") ? "image/svg+xml"
                                                              : "text/html";
  // The stream takes over the buffer and frees it with g_free when it is done, so contents is not
  // freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), type);
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  // Exit code 2 when the folder or the acceleration choice is missing.
  if (argc != 3) return 2;
  g_root = argv[1];
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();  // persistent storage, as the host has
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  WebKitSettings* settings = webkit_settings_new();
  // Any second argument other than exactly "always" selects the never policy.
  webkit_settings_set_hardware_acceleration_policy(settings, std::strcmp(argv[2], "always") == 0
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Built with g_object_new, so the view gets this context, where the scheme is registered, and
  // these settings from the start.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 820);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

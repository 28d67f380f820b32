/*
 * Runs the host's windows on GTK and WebKitGTK. One web context, shared by all windows, serves the
 * program's pages from its asset scheme through the Shell. Each window gets its own user-content
 * manager, settings and web view. init must come before run; run creates the configured windows
 * from an idle callback once the main loop turns. Each window lives in a heap WindowEntry owned by
 * windows_, and that raw pointer is the user data of its signal handlers, so those handlers are
 * disconnected before an entry is erased or the backend is destroyed. Page messages, navigations,
 * load starts and menu choices go to the Shell; the other methods answer its window, monitor, path
 * and menu queries, multiplying GDK's logical pixels by the scale factor.
 */
#include "gtk_backend.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "window_icon.hpp"

namespace qv::gtk {

// One per window. Its address is the data of all the window's signal handlers, so it stays at a
// fixed heap address while the unique_ptr in windows_ holds it.
struct GtkBackend::WindowEntry {
  GtkBackend* backend = nullptr;
  std::string label;
  const WindowSettings* settings = nullptr;  // compiled in, lives as long as the program
  // Tracks the inspector as toggle_devtools sets it; the inspector's closed signal resets it.
  bool devtools_open = false;
  GtkWidget* window = nullptr;    // owned by GTK as a toplevel until destroyed
  GtkWidget* layout = nullptr;    // the window's child: the menu bar, when there is one, above the web view
  GtkWidget* menu_bar = nullptr;  // a child of the layout
  GtkWidget* popup = nullptr;     // the last pop-up menu, attached to the window
  // Shared by the menu bar and every submenu and pop-up of this window, so their shortcuts fire in
  // this window.
  GObjectPtr<GtkAccelGroup> accelerators;
  WebKitWebView* web_view = nullptr;  // the window's child
  // Kept so the bridge handler connected to it can be disconnected on teardown.
  GObjectPtr<WebKitUserContentManager> content;
};

namespace {

#if defined(QV_HARDWARE_ACCELERATION_always)
constexpr WebKitHardwareAccelerationPolicy kAccelerationPolicy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
#else
// Measured on software GL: compositing costs start-up time and memory, while 2D canvas stays smooth without it.
constexpr WebKitHardwareAccelerationPolicy kAccelerationPolicy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
#endif

// Gives an empty string while the view has no URI yet, so callers can pass the result on as a
// std::string.
std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// Fails a scheme request with a not-found error; the GErrorPtr frees the error when this returns.
void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

GtkBackend::GtkBackend(GtkBackendOptions options) : options_(std::move(options)) {}

// Every handler whose data is an entry is disconnected before its window is destroyed. Otherwise
// destroying would run on_destroyed, which calls window_destroyed and erases from windows_ while
// this loop walks it.
GtkBackend::~GtkBackend() {
  for (auto& entry : windows_) {
    if (entry->content) g_signal_handlers_disconnect_by_data(entry->content.get(), entry.get());
    if (entry->window) {
      g_signal_handlers_disconnect_by_data(entry->web_view, entry.get());
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(entry->web_view), entry.get());
      g_signal_handlers_disconnect_by_data(entry->window, entry.get());
      gtk_widget_destroy(entry->window);
    }
  }
}

// shell_ is set first: the scheme handler and all page callbacks reach the Shell through it.
Status GtkBackend::init(Shell& shell) {
  shell_ = &shell;
  // The web view keeps the page's local storage under the program's name in the user's data folder.
  static std::once_flag named;
  // The program and application names are process-wide, so they are set only once, however many
  // backends are initialised.
  std::call_once(named, [] {
    g_set_prgname("quorvex");
    g_set_application_name(std::string(kHostConfiguration.identity.product_name).c_str());
  });
  // With no display this returns an error instead of aborting, as gtk_init would.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"the display could not be opened"};
  // The loop that run turns and that window_destroyed quits.
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  // With a data directory, the page's storage goes under <dir>/data and its cache under
  // <dir>/cache; without one, WebKit's default locations are used.
  if (options_.data_directory) {
    const std::string data = *options_.data_directory + "/data";
    const std::string cache = *options_.data_directory + "/cache";
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                         cache.c_str(), nullptr));
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  } else {
    web_context_ = adopt(webkit_web_context_new());
  }
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(
      web_context_.get(), scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        // Only addresses the Shell counts as the program's own are served; every other request on
        // the scheme fails before any asset lookup.
        if (!uri || !self->shell_->is_app_url(uri)) {
          finish_with_error(request, "not an address of this program");
          return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        // A request with no path is served as "/".
        AssetResponse response = self->shell_->serve(path ? path : "/");
        // The body moves to the heap so the GBytes can point into it without a copy; the free
        // function deletes the vector when the last reference to the bytes goes.
        auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(response.body));
        // The pointer and size are read before release(), since body is empty afterwards.
        const auto* data_pointer = body->data();
        const auto size = body->size();
        GBytesPtr bytes(g_bytes_new_with_free_func(
            data_pointer, size,
            [](gpointer held) {
              // The temporary unique_ptr takes back the vector and deletes it at the end of this
              // statement.
              std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(held));
            },
            body.release()));
        auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        auto scheme_response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
        webkit_uri_scheme_response_set_status(scheme_response.get(), static_cast<guint>(response.status), nullptr);
        webkit_uri_scheme_response_set_content_type(scheme_response.get(), response.content_type.c_str());
        // Also as a header, so the page's fetch sees the type it was served with; no other header is sent.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
        webkit_uri_scheme_response_set_http_headers(scheme_response.get(), headers);  // takes it over
        // The response holds its own references to the stream and the bytes, so the local ones can
        // drop when the lambda returns.
        webkit_uri_scheme_request_finish_with_response(request, scheme_response.get());
      },
      this, nullptr);
  // A secure, CORS-enabled origin: the page may call the trading server and open its stream from here.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The document-viewer model is the smallest cache model WebKit offers.
  webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The unary plus turns the capture-less lambda into a plain function pointer for G_CALLBACK.
  auto on_download = +[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto on_destination = +[](WebKitDownload* started, gchar* suggested, gpointer backend) -> gboolean {
      auto* self = static_cast<GtkBackend*>(backend);
      // The destination is set before the download writes anything; returning TRUE tells WebKit
      // the decision is made.
      webkit_download_set_destination(started, self->download_destination(suggested ? suggested : "").c_str());
      return TRUE;
    };
    // The backend pointer is passed on as the data of the inner signal, so download_destination
    // runs on this backend.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_destination), data);
  };
  g_signal_connect(web_context_.get(), "download-started", G_CALLBACK(on_download), this);
  // Price alerts notify: the program's own origin holds the notification permission from the start.
  auto on_notification_permissions = +[](WebKitWebContext* context, gpointer) {
    // Port 0 stands for the scheme's default port.
    WebKitSecurityOrigin* origin =
        webkit_security_origin_new(std::string(kAssetScheme).c_str(), std::string(kAssetHost).c_str(), 0);
    GList* allowed = g_list_append(nullptr, origin);
    // The origin is seeded as allowed, and the denied list is left empty.
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    // g_list_free frees only the list cells; the origin's own reference drops on the next line.
    g_list_free(allowed);
    webkit_security_origin_unref(origin);
  };
  g_signal_connect(web_context_.get(), "initialize-notification-permissions", G_CALLBACK(on_notification_permissions),
                   nullptr);
  return success();
}

// Builds a window in this order: the content manager with its scripts and bridge, then the
// settings, the web view and its handlers, and last the GTK window around them. The entry joins
// windows_ only at the end, so an early error return discards it.
Status GtkBackend::create_window(const WindowSettings& settings) {
  auto entry = std::make_unique<WindowEntry>();
  entry->backend = this;
  entry->label = std::string(settings.label);
  entry->settings = &settings;
  entry->content = adopt(webkit_user_content_manager_new());

  // The bridge and the opener's script go only into the top frame, and only of the program's own pages.
  const std::string allowed_pattern = std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/*";
  const char* allow_list[] = {allowed_pattern.c_str(), nullptr};
  for (const auto& source : shell_->page_scripts()) {
    // Injected at document start, so the bridge is in place before the page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(entry->content.get(), script);
    // The content manager holds its own reference to the script.
    webkit_user_script_unref(script);
  }
  const std::string handler(kBridgeHandlerName);
  // Registered with replies, so each message can be answered after the Shell has finished the
  // command, not only within this handler.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(entry->content.get(), handler.c_str(),
                                                                              nullptr)) {
    return Error{"the page bridge could not be registered"};
  }
  // The detailed signal name limits the handler to messages sent to this one handler name.
  const std::string signal = "script-message-with-reply-received::" + handler;
  auto on_bridge_message =
      +[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
    auto* window = static_cast<WindowEntry*>(data);
    const std::string uri = current_uri(window->web_view);
    // The caller counts as the program's own only when the view's current URI is an app address.
    // The window label serves as both labels.
    const CallerInfo caller{window->label, window->label, window->backend->shell_->is_app_url(uri), uri};
    std::string text;
    // A message that is not a string reaches the Shell as empty text.
    if (jsc_value_is_string(value)) text = GCharPtr(jsc_value_to_string(value)).get();
    // The JS context and the reply are referenced into shared_ptrs, so the copyable responder can
    // answer after this handler has returned.
    std::shared_ptr<JSCContext> context(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))),
                                        g_object_unref);
    std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                   webkit_script_message_reply_unref);
    window->backend->shell_->receive(caller, text, Responder([context, held](CommandOutcome outcome) {
                                       if (outcome.ok) {
                                         const std::string json = reply_json_text(outcome.value);
                                         auto result = adopt(jsc_value_new_from_json(context.get(), json.c_str()));
                                         webkit_script_message_reply_return_value(held.get(), result.get());
                                       } else {
                                         webkit_script_message_reply_return_error_message(held.get(),
                                                                                          outcome.error.c_str());
                                       }
                                     }));
    // TRUE claims the message; the answer goes through held.
    return TRUE;
  };
  g_signal_connect(entry->content.get(), signal.c_str(), G_CALLBACK(on_bridge_message), entry.get());

  auto web_settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(web_settings.get(), kAccelerationPolicy);
  // Absent means: on in development builds, off in the builds traders get.
#ifdef NDEBUG
  constexpr bool kDevtoolsByDefault = false;
#else
  constexpr bool kDevtoolsByDefault = true;
#endif
  // An explicit devtools setting wins. For example, with no setting, a build with NDEBUG leaves
  // developer extras off.
  webkit_settings_set_enable_developer_extras(web_settings.get(), settings.devtools.value_or(kDevtoolsByDefault));
  webkit_settings_set_enable_javascript(web_settings.get(), !settings.javascript_disabled);
  webkit_settings_set_enable_write_console_messages_to_stdout(web_settings.get(), FALSE);
  // Script cannot open windows by itself.
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings.get(), FALSE);
  if (settings.user_agent)
    webkit_settings_set_user_agent(web_settings.get(), std::string(*settings.user_agent).c_str());

  // The view starts floating; packing it into the layout makes GTK its owner, so destroying the
  // window destroys the view too.
  entry->web_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "user-content-manager",
                                   entry->content.get(), "settings", web_settings.get(), nullptr));
  auto on_navigation =
      +[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) -> gboolean {
    // FALSE leaves response decisions, whether to show or download a fetched resource, to WebKit's
    // default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* window = static_cast<WindowEntry*>(data);
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    // WebKitGTK asks this for every frame without saying which: the frame is left unknown to the shell's rules.
    const NavigationRequest request{
        .url = address,
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .main_frame = std::nullopt,
        .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
        .link_activated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
    };
    // Each of the four outcomes settles the decision before TRUE tells WebKit it is handled.
    switch (window->backend->shell_->decide_navigation(request)) {
      case NavigationDecision::allow:
        webkit_policy_decision_use(decision);
        break;
      case NavigationDecision::download:
        webkit_policy_decision_download(decision);
        break;
      case NavigationDecision::open_outside:
        webkit_policy_decision_ignore(decision);
        // The navigation is ignored in this view and handed to the Shell to open outside it.
        window->backend->shell_->open_outside(address);
        break;
      case NavigationDecision::block:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
  };
  g_signal_connect(entry->web_view, "decide-policy", G_CALLBACK(on_navigation), entry.get());
  auto on_permission = +[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) -> gboolean {
    auto* window = static_cast<WindowEntry*>(data);
    // Desktop notifications carry the price alerts; nothing else is granted.
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && window->backend->shell_->is_app_url(current_uri(view))) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  };
  // Each load start tells the Shell, by window label, that a page is starting in that window.
  g_signal_connect(entry->web_view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* window = static_cast<WindowEntry*>(data);
                     if (event == WEBKIT_LOAD_STARTED) window->backend->shell_->page_started(window->label);
                   }),
                   entry.get());
  g_signal_connect(entry->web_view, "permission-request", G_CALLBACK(on_permission), entry.get());

  entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(entry->window);
  gtk_window_set_title(window, std::string(settings.title).c_str());
  gtk_window_set_default_size(window, static_cast<gint>(settings.width), static_cast<gint>(settings.height));
  GdkGeometry hints{};
  int hint_mask = 0;
  // Only the bounds that are set take effect: a missing minimum becomes 0 and a missing maximum
  // G_MAXINT. For example, max_width 1600 with no max_height gives 1600 by G_MAXINT.
  if (settings.min_width || settings.min_height) {
    hints.min_width = static_cast<gint>(settings.min_width.value_or(0));
    hints.min_height = static_cast<gint>(settings.min_height.value_or(0));
    hint_mask |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_width || settings.max_height) {
    hints.max_width = static_cast<gint>(settings.max_width.value_or(G_MAXINT));
    hints.max_height = static_cast<gint>(settings.max_height.value_or(G_MAXINT));
    hint_mask |= GDK_HINT_MAX_SIZE;
  }
  // With no bound set, no geometry hints are given at all.
  if (hint_mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(hint_mask));
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  if (const auto& icon = shell_->context().default_window_icon) {
    // g_bytes_new copies the pixels, so the pixbuf does not depend on the icon's own buffer.
    GBytesPtr pixels(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
    // RGBA with alpha, 8 bits per sample and rows of width*4 bytes; for example, a 256-pixel-wide
    // icon has rows of 1024 bytes.
    auto pixbuf =
        adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                        static_cast<int>(icon->height), static_cast<int>(icon->width * 4)));
    gtk_window_set_icon(window, pixbuf.get());
  }
  // The web view is packed at the end, so set_menu_bar can later pack a menu bar at the start,
  // above it.
  entry->layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(entry->layout), GTK_WIDGET(entry->web_view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), entry->layout);
  entry->accelerators = adopt(gtk_accel_group_new());
  // Shortcuts added to menu items work in this window only once the group is attached to it.
  gtk_window_add_accel_group(window, entry->accelerators.get());
  // The inspector's own close button ends it too; the next toggle then opens it again.
  g_signal_connect(
      webkit_web_view_get_inspector(entry->web_view), "closed",
      G_CALLBACK(+[](WebKitWebInspector*, gpointer data) { static_cast<WindowEntry*>(data)->devtools_open = false; }),
      entry.get());
  auto on_destroyed = +[](GtkWidget*, gpointer data) {
    auto* window = static_cast<WindowEntry*>(data);
    window->backend->window_destroyed(window);
  };
  g_signal_connect(entry->window, "destroy", G_CALLBACK(on_destroyed), entry.get());

  // Loading starts before the window is shown, at the Shell's form of the configured URL.
  webkit_web_view_load_uri(entry->web_view, shell_->app_url(settings.url).c_str());
  if (settings.visible) gtk_widget_show_all(entry->window);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  if (settings.focus) gtk_widget_grab_focus(GTK_WIDGET(entry->web_view));
  // Moved into windows_ last; the raw pointer the handlers hold stays valid, since the entry
  // itself does not move.
  windows_.push_back(std::move(entry));
  return success();
}

// Called from the window's destroy signal; an entry no longer in windows_ is ignored.
void GtkBackend::window_destroyed(WindowEntry* entry) {
  const auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& e) { return e.get() == entry; });
  if (found == windows_.end()) return;
  // The web view and its inspector go down after this handler: nothing of theirs may reach the entry then.
  g_signal_handlers_disconnect_by_data(entry->content.get(), entry);
  g_signal_handlers_disconnect_by_data(entry->web_view, entry);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(entry->web_view), entry);
  // Erasing frees the entry with its references to the content manager and the accelerator group,
  // while GTK goes on destroying the widgets.
  windows_.erase(found);
  // Closing the last window ends the loop with code 0.
  if (windows_.empty() && loop_) {
    exit_code_ = 0;
    g_main_loop_quit(loop_.get());
  }
}

Result<int> GtkBackend::run(Shell& shell) {
  // Needs init to have created loop_ already; shell_ is set again to the Shell passed here.
  shell_ = &shell;
  // Windows are made once the loop runs, as a loop that is ready would make them.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkBackend*>(data);
        // Windows are created in configuration order. The first failure stops the loop with its
        // error, and windows already made stay until the backend is destroyed.
        for (const auto& settings : kHostConfiguration.windows) {
          if (!settings.create) continue;
          if (auto status = self->create_window(settings); !status) {
            self->setup_error_ = status.error();
            g_main_loop_quit(self->loop_.get());
            return G_SOURCE_REMOVE;
          }
        }
        // The hook runs only after every configured window was created.
        if (self->options_.on_windows_created) self->options_.on_windows_created();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_.get());
  // A setup error comes before the exit code, which window_destroyed sets to 0 when the last
  // window closes.
  if (setup_error_) return *setup_error_;
  return exit_code_;
}

// The folder is the configured downloads directory, else the desktop's download folder, else home;
// it is created with mode 0700 if it is missing.
std::string GtkBackend::download_destination(std::string_view suggested) const {
  std::string folder;
  if (options_.downloads_directory) {
    folder = *options_.downloads_directory;
  } else if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    folder = downloads;
  } else {
    folder = g_get_home_dir();
  }
  g_mkdir_with_parents(folder.c_str(), 0700);
  // An existing file is never overwritten: "name (2).png", "name (3).png", …
  const std::string name = safe_download_name(suggested);
  // A leading dot belongs to the name, not to an extension: ".profile" keeps the whole name as its
  // stem, while "chart.png" splits into "chart" and ".png".
  const auto dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string path = folder + "/" + name;
  // Tries " (2)" up to " (9999)"; after that the loop stops and the last name tried is used.
  for (int n = 2; g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && n < 10000; ++n) {
    path = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
  }
  // WebKit takes the destination as a file URI; a path that cannot be converted gives an empty
  // string.
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

GtkWindow* GtkBackend::window(std::string_view label) const {
  for (const auto& entry : windows_) {
    if (entry->label == label) return GTK_WINDOW(entry->window);
  }
  return nullptr;
}

WebKitWebView* GtkBackend::web_view(std::string_view label) const {
  for (const auto& entry : windows_) {
    if (entry->label == label) return entry->web_view;
  }
  return nullptr;
}

void GtkBackend::close(std::string_view label) {
  // gtk_window_close asks the window to close as its title-bar button would, so its destroy
  // handling follows as usual.
  if (GtkWindow* found = window(label)) gtk_window_close(found);
}

// A linear search by label; with duplicate labels the first window found is returned.
GtkBackend::WindowEntry* GtkBackend::entry(std::string_view label) const {
  for (const auto& entry : windows_) {
    if (entry->label == label) return entry.get();
  }
  return nullptr;
}

namespace {

// Each value is multiplied by the monitor's integer scale; for example, a 1920x1080 geometry at
// scale 2 is reported as 3840x2160.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return MonitorInfo{
      .name = model ? std::optional<std::string>(model) : std::nullopt,
      .position = {geometry.x * scale, geometry.y * scale},
      .size = {geometry.width * scale, geometry.height * scale},
      .work_position = {work.x * scale, work.y * scale},
      .work_size = {work.width * scale, work.height * scale},
      .scale_factor = scale,
  };
}

std::optional<MonitorInfo> maybe_monitor(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

// Dark when the settings prefer a dark theme, or when the theme's name contains "dark" in any
// case, as in "Adwaita-Dark"; light when there are no settings.
WindowTheme desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return WindowTheme::light;
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  GCharPtr name(raw_name);
  GCharPtr folded(name ? g_utf8_casefold(name.get(), -1) : nullptr);
  const bool dark_name = folded && std::string_view(folded.get()).find("dark") != std::string_view::npos;
  return prefer_dark || dark_name ? WindowTheme::dark : WindowTheme::light;
}

}  // namespace

std::vector<std::string> GtkBackend::window_labels() {
  std::vector<std::string> labels;
  for (const auto& entry : windows_) labels.push_back(entry->label);
  return labels;
}

std::optional<WindowState> GtkBackend::window_state(std::string_view label) {
  const WindowEntry* found = entry(label);
  if (!found) return std::nullopt;
  GtkWindow* window = GTK_WINDOW(found->window);
  // The window's scale factor turns GTK's logical sizes and positions into physical pixels.
  const double scale = gtk_widget_get_scale_factor(found->window);
  WindowState state;
  const char* title = gtk_window_get_title(window);
  state.title = title ? title : "";
  state.scale_factor = scale;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = {width * scale, height * scale};
  // Until the window has a GdkWindow, the outer size and position equal the inner ones; after that
  // they come from the frame extents, which include the decorations.
  state.outer_size = state.inner_size;
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  state.inner_position = state.outer_position = {x * scale, y * scale};
  if (GdkWindow* surface = gtk_widget_get_window(found->window)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = {frame.width * scale, frame.height * scale};
    gdk_window_get_origin(surface, &x, &y);
    state.inner_position = {x * scale, y * scale};
    const GdkWindowState flags = gdk_window_get_state(surface);
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    // Reported as on top if the window manager says so or the window was created that way.
    state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0 || found->settings->always_on_top;
  }
  state.maximized = gtk_window_is_maximized(window);
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  // GTK has no separate switches for these: the window keeps what it was created with.
  state.maximizable = found->settings->maximizable && state.resizable;
  state.minimizable = found->settings->minimizable;
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(found->window);
  state.enabled = gtk_widget_is_sensitive(found->window);
  state.theme = desktop_theme();
  return state;
}

std::optional<MonitorInfo> GtkBackend::current_monitor(std::string_view label) {
  const WindowEntry* found = entry(label);
  GdkWindow* surface = found ? gtk_widget_get_window(found->window) : nullptr;
  // A window not yet realised has no GdkWindow, and so no monitor.
  if (!surface) return std::nullopt;
  return maybe_monitor(gdk_display_get_monitor_at_window(gdk_display_get_default(), surface));
}

std::optional<MonitorInfo> GtkBackend::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // An X server without a primary output (a bare Xvfb) still has a first one.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return maybe_monitor(primary ? primary : gdk_display_get_monitor(display, 0));
}

std::optional<MonitorInfo> GtkBackend::monitor_from_point(double x, double y) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // The page speaks physical pixels; GDK places monitors in logical ones.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const MonitorInfo info = monitor_info(gdk_display_get_monitor(display, i));
    if (x >= info.position.x && x < info.position.x + info.size.width && y >= info.position.y &&
        y < info.position.y + info.size.height) {
      return info;
    }
  }
  return std::nullopt;
}

std::vector<MonitorInfo> GtkBackend::available_monitors() {
  std::vector<MonitorInfo> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_info(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

std::optional<WindowPosition> GtkBackend::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The pointer's position is scaled by the monitor it lies on, or by 1 when no monitor is found
  // there.
  const double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return WindowPosition{x * scale, y * scale};
}

bool GtkBackend::toggle_maximize(std::string_view label) {
  GtkWindow* found = window(label);
  if (!found) return false;
  gtk_window_is_maximized(found) ? gtk_window_unmaximize(found) : gtk_window_maximize(found);
  return true;
}

std::optional<WindowPosition> GtkBackend::webview_position(std::string_view label) {
  const WindowEntry* found = entry(label);
  if (!found) return std::nullopt;
  int x = 0, y = 0;
  // The web view's top-left corner in window coordinates; with a menu bar above the view, y is the
  // bar's height before scaling.
  gtk_widget_translate_coordinates(GTK_WIDGET(found->web_view), found->window, 0, 0, &x, &y);
  const double scale = gtk_widget_get_scale_factor(found->window);
  return WindowPosition{x * scale, y * scale};
}

std::optional<WindowSize> GtkBackend::webview_size(std::string_view label) {
  const WindowEntry* found = entry(label);
  if (!found) return std::nullopt;
  const double scale = gtk_widget_get_scale_factor(found->window);
  return WindowSize{gtk_widget_get_allocated_width(GTK_WIDGET(found->web_view)) * scale,
                    gtk_widget_get_allocated_height(GTK_WIDGET(found->web_view)) * scale};
}

Status GtkBackend::toggle_devtools(std::string_view label) {
  WindowEntry* found = entry(label);
  if (!found) return Error{"window not found"};
  // The setting chosen at creation decides; when it is off, an error comes back without the
  // inspector being touched.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(found->web_view))) {
    return Error{"the developer tools are not enabled in this build"};
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(found->web_view);
  // The flag changes first: closing emits "closed" at once, whose handler must find it already down.
  found->devtools_open = !found->devtools_open;
  if (found->devtools_open) {
    webkit_web_inspector_show(inspector);
  } else {
    webkit_web_inspector_close(inspector);
  }
  return success();
}

std::optional<std::string> GtkBackend::base_directory(BaseDirectory directory) {
  // The XDG base folders come from GLib for every case, while the user's special folders can be
  // unset, and then nothing is returned.
  const auto special = [](GUserDirectory which) -> std::optional<std::string> {
    const char* folder = g_get_user_special_dir(which);
    return folder ? std::optional<std::string>(folder) : std::nullopt;
  };
  switch (directory) {
    case BaseDirectory::home:
      return std::string(g_get_home_dir());
    case BaseDirectory::cache:
      return std::string(g_get_user_cache_dir());
    case BaseDirectory::config:
      return std::string(g_get_user_config_dir());
    case BaseDirectory::data:
      return std::string(g_get_user_data_dir());
    case BaseDirectory::runtime:
      return std::string(g_get_user_runtime_dir());
    case BaseDirectory::temp:
      return std::string(g_get_tmp_dir());
    case BaseDirectory::desktop:
      return special(G_USER_DIRECTORY_DESKTOP);
    case BaseDirectory::document:
      return special(G_USER_DIRECTORY_DOCUMENTS);
    case BaseDirectory::download:
      return special(G_USER_DIRECTORY_DOWNLOAD);
    case BaseDirectory::music:
      return special(G_USER_DIRECTORY_MUSIC);
    case BaseDirectory::picture:
      return special(G_USER_DIRECTORY_PICTURES);
    case BaseDirectory::public_share:
      return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case BaseDirectory::templates:
      return special(G_USER_DIRECTORY_TEMPLATES);
    case BaseDirectory::video:
      return special(G_USER_DIRECTORY_VIDEOS);
    case BaseDirectory::executable: {
      // The Linux link to the running program is read; its folder is returned, or nothing if the
      // link cannot be read.
      GCharPtr target(g_file_read_link("/proc/self/exe", nullptr));
      if (!target) return std::nullopt;
      GCharPtr folder(g_path_get_dirname(target.get()));
      return std::string(folder.get());
    }
  }
  // Reached only for a value outside the enumeration.
  return std::nullopt;
}

std::optional<IconPicture> GtkBackend::decode_image(std::span<const std::uint8_t> bytes,
                                                    const PictureSizeCheck& size_allowed) {
  return decode_picture(bytes, size_allowed);
}

std::string GtkBackend::current_directory() {
  GCharPtr folder(g_get_current_dir());
  return folder.get();
}

void GtkBackend::run_page_script(std::string_view label, std::string script) {
  WebKitWebView* view = web_view(label);
  if (!view) return;
  // The page's own world, where the bridge lives; no answer is awaited.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

namespace {

// "CmdOrCtrl+Shift+S" as GTK reads it: "<Control><Shift>s".
std::string gtk_accelerator(std::string_view text) {
  struct Modifier {
    std::string_view name;
    std::string_view gtk;
  };
  // Command-key names map to Control, so shortcuts written in either platform's terms use Control
  // here.
  constexpr Modifier kModifiers[] = {{"CmdOrCtrl", "<Control>"}, {"CommandOrControl", "<Control>"},
                                     {"Ctrl", "<Control>"},      {"Control", "<Control>"},
                                     {"Cmd", "<Control>"},       {"Command", "<Control>"},
                                     {"Shift", "<Shift>"},       {"Alt", "<Alt>"},
                                     {"Option", "<Alt>"},        {"Super", "<Super>"},
                                     {"Meta", "<Super>"}};
  std::string out;
  std::size_t start = 0;
  // Each part before a "+" is matched exactly against the names above, and an unknown one adds
  // nothing. The last part is the key: a single character is lowercased, and longer names such as
  // "F5" pass through unchanged.
  while (true) {
    const auto plus = text.find('+', start);
    const std::string_view part =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (plus == std::string_view::npos) {
      // A text ending in "+" leaves an empty key part, so only the modifiers are returned.
      out += part.size() == 1 ? std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))))
                              : std::string(part);
      return out;
    }
    for (const auto& modifier : kModifiers) {
      if (modifier.name == part) out += modifier.gtk;
    }
    start = plus + 1;
  }
}

}  // namespace

// Builds the widgets recursively. An item with a submenu gets a new menu that shares the window's
// accelerator group. Only leaf items that are not separators get a choice handler and a shortcut.
void GtkBackend::fill_menu(WindowEntry* entry, GtkMenuShell* shell, const std::vector<MenuEntry>& items) {
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else if (item.checkable) {
      widget = gtk_check_menu_item_new_with_label(item.text.c_str());
      // Set before the choice handler is connected: setting the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
    }
    // Disabled items are still shown, greyed out.
    gtk_widget_set_sensitive(widget, item.enabled);
    if (item.submenu) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(submenu), entry->accelerators.get());
      fill_menu(entry, GTK_MENU_SHELL(submenu), item.children);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    } else if (!item.separator) {
      // Held at its full width (a pointer-sized number would cut it on a 32-bit system); freed with the item.
      auto* rid = g_new(guint64, 1);
      *rid = item.rid;
      // The id is read back from the widget in the handler, since the handler's data slot already
      // carries the window entry.
      g_object_set_data_full(G_OBJECT(widget), "qv-rid", rid, g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                         auto* window = static_cast<WindowEntry*>(data);
                         const auto* rid = static_cast<const guint64*>(g_object_get_data(G_OBJECT(chosen), "qv-rid"));
                         // The Shell learns the window's label and the chosen item's id.
                         window->backend->shell_->menu_chosen(window->label, *rid);
                       }),
                       entry);
      guint key = 0;
      GdkModifierType modifiers{};
      // With no accelerator, or one GTK cannot parse, key stays 0 and no shortcut is added.
      if (item.accelerator) gtk_accelerator_parse(gtk_accelerator(*item.accelerator).c_str(), &key, &modifiers);
      if (key != 0) {
        // GTK_ACCEL_VISIBLE shows the shortcut next to the item's label.
        gtk_widget_add_accelerator(widget, "activate", entry->accelerators.get(), key, modifiers, GTK_ACCEL_VISIBLE);
      }
    }
    gtk_menu_shell_append(shell, widget);
  }
}

// Replaces the whole bar: the old one is destroyed first, and an absent list leaves the window
// with none.
void GtkBackend::set_menu_bar(std::string_view label, std::optional<std::vector<MenuEntry>> items) {
  WindowEntry* found = entry(label);
  if (!found) return;
  if (found->menu_bar) gtk_widget_destroy(found->menu_bar);
  found->menu_bar = nullptr;
  if (!items) return;
  found->menu_bar = gtk_menu_bar_new();
  fill_menu(found, GTK_MENU_SHELL(found->menu_bar), *items);
  // Packed at the start of the vertical box, so it sits above the web view packed at the end.
  gtk_box_pack_start(GTK_BOX(found->layout), found->menu_bar, FALSE, FALSE, 0);
  // New widgets start hidden, so the bar and all its items are shown here.
  gtk_widget_show_all(found->menu_bar);
}

bool GtkBackend::popup_menu(std::string_view label, std::vector<MenuEntry> items) {
  WindowEntry* found = entry(label);
  if (!found) return false;
  // Only the latest pop-up is kept; an earlier one is destroyed before the new one is built.
  if (found->popup) gtk_widget_destroy(found->popup);
  found->popup = gtk_menu_new();
  fill_menu(found, GTK_MENU_SHELL(found->popup), items);
  // Attached to the window, so the menu is destroyed together with it.
  gtk_menu_attach_to_widget(GTK_MENU(found->popup), found->window, nullptr);
  gtk_widget_show_all(found->popup);
  // Opens at the pointer with no triggering event; true comes back once it is shown, without
  // waiting for a choice.
  gtk_menu_popup_at_pointer(GTK_MENU(found->popup), nullptr);
  return true;
}

void GtkBackend::run_editing_command(std::string_view label, std::string_view command) {
  if (WebKitWebView* view = web_view(label))
    webkit_web_view_execute_editing_command(view, std::string(command).c_str());
}

GtkWidget* GtkBackend::menu_bar(std::string_view label) const {
  const WindowEntry* found = entry(label);
  return found ? found->menu_bar : nullptr;
}

bool GtkBackend::devtools_open(std::string_view label) const {
  const WindowEntry* found = entry(label);
  // False for an unknown label as well as for closed tools.
  return found && found->devtools_open;
}

}  // namespace qv::gtk

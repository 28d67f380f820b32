// The real window under a display (Xvfb in ctest): page served from the embedded table, bridge, grants,
// link opener, notifications and the loop's end. Every test stops itself after its own time-out.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "gtk_backend.hpp"
#include "host_commands.hpp"
#include "recording_launcher.hpp"
#include "window_icon.hpp"
#include "z85.hpp"

namespace qv {

// The fixture's asset table: the window serves it, and the tests below compare their results
// against it.
const AssetTable& fixture_assets();

namespace {

using testing::RecordingLauncher;

// Command key the app is built with; the key-leak tests encode it with z85_encode and search the
// page for that text.
constexpr CommandKey kKey{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 22, 33, 44, 55, 66};
// Every run arms a timer of this many seconds that fails the test and closes the window, so a
// scenario that never calls close cannot hang the suite.
constexpr guint kTimeoutSeconds = 25;
#ifdef NDEBUG
// Builds with NDEBUG expect the devtools toggle to be refused; other builds expect it to open the
// inspector.
constexpr bool kDevtoolsToggled = false;
#else
constexpr bool kDevtoolsToggled = true;
#endif

// A fresh storage folder per test inside the build folder. It is emptied before the test rather than after:
// WebKit's network process may still write to it once the window has gone.
struct TestStorage {
  // Named after the running test, so each test gets its own folder under window_test_storage in
  // the working directory.
  TestStorage() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path = (std::filesystem::current_path() / "window_test_storage" / test->name()).string();
    std::filesystem::remove_all(path);
  }
  std::string path;
};

// Declared ahead because click_then_evaluate uses it before its definition near the end of the
// file.
void click_web_view(WebKitWebView* view, double x, double y);

// Fixture that owns the backend, the recording launcher and the storage folder. run drives one
// scenario; results, final_href and the launcher's record carry what the scenario saw back to the
// test body after run returns.
class WindowTest : public ::testing::Test {
 public:
  // Builds the application on the GTK backend with the fixture page and runs it until the window closes.
  Result<int> run(std::function<void()> scenario) {
    // The options point into this fixture, so the launcher record and the storage folder outlive
    // the loop and can be checked afterwards.
    gtk::GtkBackendOptions options;
    options.launcher = &launcher;
    options.data_directory = storage.path;
    options.downloads_directory = storage.path + "/downloads";
    // Called once the backend has made its windows; the scenario then waits until the main view
    // has loaded, so page scripts see the finished document.
    options.on_windows_created = [this, scenario] {
      WebKitWebView* view = backend->web_view("main");
      // Without a view the scenario never runs and nothing closes the window, so the time-out ends
      // the run.
      if (view == nullptr) {
        ADD_FAILURE() << "no web view for the window main";
        return;
      }
      when_loaded(view, scenario);
    };
    // Assigned before the builder runs, so the windows-created callback and the timer can reach
    // the backend through this.
    backend = std::make_unique<gtk::GtkBackend>(std::move(options));
    AppBuilder builder(kKey);
    // LinkOpener is registered over the platform launcher, which is the RecordingLauncher set in
    // the options, so every open_url call and every followed link lands in launcher.launched.
    builder.plugin([](Backend& platform) { return std::make_unique<LinkOpener>(platform.launcher()); });
    builder.command_handler(handle_command);
    // The icon loader is passed so the window gets the program's icon, which
    // OpensWithTheProductTitleAndItsSizes checks.
    auto context = build_context(AssetDescriptor{&fixture_assets()}, gtk::load_default_window_icon);
    EXPECT_TRUE(context);
    // The timer's callback closes the window itself; that ends build_and_run with whatever code it
    // returns and marks timed_out.
    const guint timer = g_timeout_add_seconds(
        kTimeoutSeconds,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<WindowTest*>(data);
          ADD_FAILURE() << "the window test timed out";
          self->timed_out = true;
          self->backend->close("main");
          // G_SOURCE_REMOVE makes GLib drop the source after it fires, which is why run must not
          // remove it again once timed_out is set.
          return G_SOURCE_REMOVE;
        },
        this);
    // Blocks in the GTK loop until the main window closes; the scenario and every asynchronous
    // callback run inside this call.
    auto code = std::move(builder).build_and_run(std::move(context).value(), *backend);
    // A source that already fired and returned G_SOURCE_REMOVE is gone, so the timer is removed
    // only when it never fired.
    if (!timed_out) g_source_remove(timer);
    return code;
  }

  // Runs next once, at the first WEBKIT_LOAD_FINISHED of the view; earlier load events are
  // ignored.
  static void when_loaded(WebKitWebView* view, std::function<void()> next) {
    auto* pending = new std::function<void()>(std::move(next));  // test-only: freed when loading finishes
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                       if (event != WEBKIT_LOAD_FINISHED) return;
                       // Disconnected before the callback runs, so a later load set off by the
                       // scenario cannot call the freed function again.
                       g_signal_handlers_disconnect_by_data(v, data);
                       // Takes back ownership of the heap function, freeing it once the call
                       // returns.
                       std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
                       (*callback)();
                     }),
                     pending);
  }

  // Runs an async function body in the page and hands its result (as JSON text) or the error on.
  void evaluate(const std::string& body, std::function<void(std::string)> next) {
    // Heap-held because the callback outlives this call; the finish callback takes ownership back
    // and frees it on both the error and the value path.
    auto* pending = new std::function<void(std::string)>(std::move(next));
    // The body is passed as a function body, so it may use await and return; the finish callback
    // runs once the returned promise has settled.
    webkit_web_view_call_async_javascript_function(
        backend->web_view("main"), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(std::string)>> callback(
              static_cast<std::function<void(std::string)>*>(data));
          GError* raw = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw);
          gtk::GErrorPtr error(raw);
          // A thrown error or rejected promise arrives as a null value; the callback then gets
          // "error: " plus the message, e.g. "error: the developer tools are not enabled in this
          // build".
          if (!value) {
            (*callback)(std::string("error: ") + (error ? error->message : "?"));
            return;
          }
          // adopt takes ownership of the returned value, so it is released when this callback
          // ends.
          auto held = gtk::adopt(value);
          // A null JSON text is passed on as "undefined", so the callback always receives a
          // string.
          gtk::GCharPtr json(jsc_value_to_json(value, 0));
          (*callback)(json ? json.get() : "undefined");
        },
        pending);
  }

  // Closing main ends the loop in run, so every scenario must reach this, either directly or
  // through the time-out.
  void close() { backend->close("main"); }

  // A user's click on the page, then after `delay_ms` the script `body`, whose result goes to `results`; the
  // window closes `linger_ms` after that, so whatever the script set off has time to show.
  void click_then_evaluate(guint delay_ms, std::string body, guint linger_ms = 0) {
    // The click at (700, 600) lands inside the 1366 by 820 view and gives the page a user gesture
    // before the script runs.
    click_web_view(backend->web_view("main"), 700, 600);
    // Carries the test, the body and the linger through the C timeout callback, which cannot
    // capture.
    struct Pending {
      WindowTest* test;
      std::string body;
      guint linger_ms;
    };
    // Waits delay_ms after the click, so handlers the click set off, such as a permission request
    // or frame creation, have run before the script reads their results.
    g_timeout_add(
        delay_ms,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          WindowTest* self = pending->test;
          // Copied out before pending is freed at the end of this callback, because the lambda
          // below runs later.
          const guint linger = pending->linger_ms;
          self->evaluate(pending->body, [self, linger](std::string result) {
            self->results = std::move(result);
            // The close is delayed by linger after the result arrives, giving anything the script
            // set off time to reach the launcher or the downloads folder.
            g_timeout_add(
                linger,
                [](gpointer test) -> gboolean {
                  static_cast<WindowTest*>(test)->close();
                  return G_SOURCE_REMOVE;
                },
                self);
          });
          return G_SOURCE_REMOVE;
        },
        new Pending{this, std::move(body), linger_ms});  // owned again by the callback
  }

  // Runs one async function body in the loaded page, keeps its JSON result in `results` and closes the window.
  Result<int> run_script(const std::string& body) {
    // The body runs after load; its result goes into results and the window closes, so run returns
    // only once the script has finished.
    return run([this, body] {
      evaluate(body, [this](std::string result) {
        results = std::move(result);
        close();
      });
    });
  }

  // Constructed with the fixture, so the folder is emptied before run creates the backend that
  // writes into it.
  TestStorage storage;
  RecordingLauncher launcher;
  // Created in run; it stays alive after the loop ends, so tests can still query its windows and
  // devtools state.
  std::unique_ptr<gtk::GtkBackend> backend;
  std::string results;
  // A second result from a later evaluate; most tests store the page's address in it after the
  // scenario, and the menu test stores its answer pair here.
  std::string final_href;
  // Set by the time-out callback; run checks it before removing the timer.
  bool timed_out = false;
};

// Reads the title, icon and size right after load, then asks for 600 by 400 and checks half a
// second later that the window is still at least 1024 by 640.
TEST_F(WindowTest, OpensWithTheProductTitleAndItsSizes) {
  int width = 0, height = 0;
  std::string title;
  bool has_icon = false;
  auto code = run([&] {
    GtkWindow* window = backend->window("main");
    title = gtk_window_get_title(window);
    has_icon = gtk_window_get_icon(window) != nullptr;
    gtk_window_get_size(window, &width, &height);
    // Asking for less than the minimum gives the minimum.
    gtk_window_resize(window, 600, 400);
    // Half a second lets the resize request take effect before the size is read again.
    g_timeout_add(
        500,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<WindowTest*>(data);
          int w = 0, h = 0;
          gtk_window_get_size(self->backend->window("main"), &w, &h);
          EXPECT_GE(w, 1024);
          EXPECT_GE(h, 640);
          self->close();
          return G_SOURCE_REMOVE;
        },
        this);
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(title, "Quorvex");
  EXPECT_TRUE(has_icon);
  // 1366 by 820 is the initial size; the minimum checked in the timer is smaller.
  EXPECT_EQ(width, 1366);
  EXPECT_EQ(height, 820);
}

// The scenario only closes the window; run must return success with code 0, and the backend must
// no longer hold the main window.
TEST_F(WindowTest, ClosingTheWindowEndsTheLoopWithCodeZero) {
  auto code = run([&] { close(); });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(code.value(), 0);
  EXPECT_EQ(backend->window("main"), nullptr);
}

// Waits up to 100 times 50 ms for the page to set data-ready, then two animation frames so the
// first paint is done before the snapshot is taken.
TEST_F(WindowTest, ServesAndRendersThePage) {
  std::string ready;
  std::size_t background = 0, canvas = 0, total = 0;
  auto code = run([&] {
    evaluate(
        "for (let i = 0; i < 100 && document.body.dataset.ready !== 'yes'; i++) await new Promise(r => setTimeout(r, "
        "50));"
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "return [document.body.dataset.ready, location.href, getComputedStyle(document.body).backgroundColor];",
        [&](std::string result) {
          ready = result;
          // The snapshot is saved as a PNG in the working folder and read back after the loop has
          // ended.
          webkit_web_view_get_snapshot(
              backend->web_view("main"), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<WindowTest*>(data);
                GError* raw = nullptr;
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw);
                gtk::GErrorPtr error(raw);
                if (surface == nullptr) {
                  ADD_FAILURE() << "no snapshot: " << (error ? error->message : "?");
                } else {
                  cairo_surface_write_to_png(surface, "window_test_page.png");
                  cairo_surface_destroy(surface);
                }
                // Closes whether or not the snapshot worked, so a failure still ends the loop.
                self->close();
              },
              this);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  // The background rgb(18, 52, 86) is the same colour as the 0x123456 counted in the picture
  // below.
  EXPECT_EQ(ready, "[\"yes\",\"quorvex://localhost/index.html\",\"rgb(18, 52, 86)\"]");
  // The saved picture: the page's blue background and the canvas's yellow must both be there.
  cairo_surface_t* picture = cairo_image_surface_create_from_png("window_test_page.png");
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const unsigned char* data = cairo_image_surface_get_data(picture);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each pixel is read as one 32-bit word; masking off the top byte leaves the colour to
      // compare, e.g. 0x123456 for the background.
      const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
      const std::uint32_t rgb = *pixel & 0xFFFFFF;
      ++total;
      if (rgb == 0x123456) ++background;
      if (rgb == 0xFACC15) ++canvas;
    }
  }
  cairo_surface_destroy(picture);
  EXPECT_EQ(width, 1366);
  EXPECT_EQ(height, 820);
  // More than half of all pixels must be the background colour.
  EXPECT_GT(background, total / 2);
  EXPECT_GT(canvas, 100000u);  // most of the 600 by 300 canvas
}

// Fetches each path and compares status, type, the absent security-policy header and body length
// with the fixture table. A trailing slash or a percent-encoded name ("%61pp.js") serves the same
// file, and an unknown path such as /about is answered with index.html.
TEST_F(WindowTest, ServesEachFileWithItsTypeAndNoContentPolicy) {
  auto code = run_script(
      "const rows = [];"
      "for (const path of ['/', '/index.html', '/assets/app.js', '/assets/app.js/', '/assets/%61pp.js',"
      "                    '/assets/style.css', '/logo.svg', '/about']) {"
      "  const response = await fetch(path);"
      "  const body = await response.text();"
      "  rows.push([path, response.status, response.headers.get('Content-Type'),"
      "            response.headers.get('Content-Security-Policy'), body.length]);"
      "}"
      "return rows;");
  ASSERT_TRUE(code) << code.error().message;
  const auto rows = Json::parse(results, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << results;
  // Expected sizes come from the same asset table the window serves, so the test follows the
  // fixture rather than fixed numbers.
  const AssetProvider provider(fixture_assets());
  const auto size = [&](const char* key) { return provider.get_asset(key)->size(); };
  const Json expected = Json::array({
      Json::array({"/", 200, "text/html", nullptr, size("/index.html")}),
      Json::array({"/index.html", 200, "text/html", nullptr, size("/index.html")}),
      Json::array({"/assets/app.js", 200, "text/javascript", nullptr, size("/assets/app.js")}),
      Json::array({"/assets/app.js/", 200, "text/javascript", nullptr, size("/assets/app.js")}),
      Json::array({"/assets/%61pp.js", 200, "text/javascript", nullptr, size("/assets/app.js")}),
      Json::array({"/assets/style.css", 200, "text/css", nullptr, size("/assets/style.css")}),
      Json::array({"/logo.svg", 200, "image/svg+xml", nullptr, size("/logo.svg")}),
      Json::array({"/about", 200, "text/html", nullptr, size("/index.html")}),
  });
  // A null Content-Security-Policy in a row means the header was absent from that response.
  EXPECT_EQ(rows, expected);
}

// Four calls through the bridge: an allowed command, a command the grants leave out, an allowed
// query, and a raw postMessage with a made-up key that bypasses invoke.
TEST_F(WindowTest, AnswersGreetAndRefusesAnUngrantedCommand) {
  std::string greeting, refused, title, forged;
  auto code = run([&] {
    evaluate(
        "const host = window.__QV_HOST__;"
        "const attempt = p => p.then(v => 'resolved ' + JSON.stringify(v), e => 'rejected ' + e);"
        "return [await attempt(host.invoke('greet', { name: 'Ann' })),"
        "        await attempt(host.invoke('plugin:window|set_title', { value: 'x' })),"
        "        await attempt(host.invoke('plugin:window|title')),"
        "        await attempt(window.webkit.messageHandlers.qvhost.postMessage("
        "            JSON.stringify({ cmd: 'greet', key: 'AAAAAAAAAAAAAAAAAAAA', args: { name: 'Eve' } })))];",
        [&](std::string result) {
          const auto parsed = Json::parse(result, nullptr, false);
          // Anything other than a four-element array fails the test, but the window is still
          // closed below.
          if (parsed.is_array() && parsed.size() == 4) {
            greeting = parsed[0];
            refused = parsed[1];
            title = parsed[2];
            forged = parsed[3];
          } else {
            ADD_FAILURE() << result;
          }
          close();
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(greeting, "resolved \"Hello, Ann! You have been greeted by the Quorvex desktop host.\"");
  EXPECT_EQ(refused, "rejected Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(title, "resolved \"Quorvex\"");
  // The forged message must be rejected, with a refusal that names the command.
  EXPECT_NE(forged.find("Command greet refused"), std::string::npos) << forged;
  EXPECT_TRUE(forged.starts_with("rejected")) << forged;
}

// Listens, emits once to the event and once to another event, waits up to 100 times 20 ms for
// delivery, then unlistens and emits again. Only the first emit may be received, and its id must
// be the one listen returned.
TEST_F(WindowTest, AnEmittedEventReachesThePagesListener) {
  auto code = run_script(
      "const host = window.__QV_HOST__;"
      "const received = [];"
      "const handler = host.callback(message => received.push(message));"
      "const id = await host.invoke('plugin:event|listen', { event: 'alerts/fired', target: { kind: 'Any' }, handler "
      "});"
      "await host.invoke('plugin:event|emit', { event: 'alerts/fired', payload: { symbol: 'EURUSD', price: 1.005 } });"
      "await host.invoke('plugin:event|emit', { event: 'alerts/other', payload: 1 });"
      "for (let i = 0; i < 100 && received.length < 1; i++) await new Promise(r => setTimeout(r, 20));"
      "await host.invoke('plugin:event|unlisten', { event: 'alerts/fired', eventId: id });"
      "await host.invoke('plugin:event|emit', { event: 'alerts/fired', payload: 2 });"
      "await new Promise(r => setTimeout(r, 200));"
      "return received.map(m => [m.event, m.id === id, m.payload]);");
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(Json::parse(results, nullptr, false),
            Json::parse(R"([["alerts/fired",true,{"symbol":"EURUSD","price":1.005}]])"));
}

// One emit of a 256 KB payload to three listeners: the page gets one payload value that they share, and the one
// that throws neither stops the others nor goes unreported.
TEST_F(WindowTest, ListenersShareTheEmittedPayloadAndOneThatThrowsStopsNoOther) {
  // Three listeners on one event; the first throws. A window error handler catches that error and
  // calls preventDefault, so it is not reported as uncaught. The script waits for both other
  // deliveries and for that report before returning.
  auto code = run_script(
      "const host = window.__QV_HOST__;"
      "const received = [];"
      "let bothReceived; const both = new Promise(r => { bothReceived = r; });"
      "let errorReported; const reported = new Promise(r => { errorReported = r; });"
      "window.addEventListener('error', e => { if (e.message.includes('the first listener fails')) {"
      "  e.preventDefault(); errorReported(); } });"
      "const listen = fn => host.invoke('plugin:event|listen', { event: 'quotes', target: { kind: 'Any' },"
      "  handler: host.callback(fn) });"
      "await listen(() => { throw new Error('the first listener fails'); });"
      "await listen(m => { received.push(m); if (received.length === 2) bothReceived(); });"
      "await listen(m => { received.push(m); if (received.length === 2) bothReceived(); });"
      "await host.invoke('plugin:event|emit', { event: 'quotes', payload: { text: 'q'.repeat(262144) } });"
      "await both; await reported;"
      "return [received[0].payload === received[1].payload, received[0].id !== received[1].id,"
      "        received[1].event, received[1].payload.text.length];");
  ASSERT_TRUE(code) << code.error().message;
  // The first true means both received payloads are the same object; the second means each message
  // has its own id; the text keeps all 262144 characters.
  EXPECT_EQ(results, "[true,true,\"quotes\",262144]");
}

// Draws a 3 by 2 red canvas, reads it back through the image plugin, then closes the resource; SVG
// bytes are refused as bytes this system cannot read.
TEST_F(WindowTest, ReadsAPictureThePageDrewAndRefusesOtherFormats) {
  auto code = run_script(
      "const host = window.__QV_HOST__;"
      "const canvas = document.createElement('canvas'); canvas.width = 3; canvas.height = 2;"
      "const context = canvas.getContext('2d'); context.fillStyle = '#ff0000'; context.fillRect(0, 0, 3, 2);"
      "const png = new Uint8Array(await (await new Promise(r => canvas.toBlob(r, 'image/png'))).arrayBuffer());"
      "const rid = await host.invoke('plugin:image|from_bytes', { bytes: Array.from(png) });"
      "const size = await host.invoke('plugin:image|size', { rid });"
      "const rgba = await host.invoke('plugin:image|rgba', { rid });"
      "await host.invoke('plugin:resources|close', { rid });"
      "const svg = Array.from(new TextEncoder().encode('<svg xmlns=\"http://www.w3.org/2000/svg\"/>'));"
      "const refused = await host.invoke('plugin:image|from_bytes', { bytes: svg }).catch(e => e);"
      "return [size, rgba.slice(0, 4), rgba.length, refused];");
  ASSERT_TRUE(code) << code.error().message;
  // An rgba length of 24 is 3 times 2 pixels times 4 bytes, and the first pixel is opaque red.
  EXPECT_EQ(Json::parse(results, nullptr, false),
            Json::parse(R"([{"width":3,"height":2},[255,0,0,255],24,"the bytes are no image this system can read"])"));
}

// Builds a menu holding one submenu with one item through the menu plugin and sets it as the
// window's bar. The test then reads the GTK bar's labels, activates each item, and after 300 ms
// asks the page what it received and where the web view sits.
TEST_F(WindowTest, TheMenuBarShowsThePagesMenuAndReportsAChoice) {
  std::vector<std::string> labels;
  auto code = run([&] {
    evaluate(
        "const host = window.__QV_HOST__;"
        "window.qvChosen = [];"
        "await host.invoke('plugin:event|listen', { event: 'menu', handler: host.callback(m => "
        "qvChosen.push(m.payload)) });"
        "const [open] = await host.invoke('plugin:menu|new', { kind: 'MenuItem', options: { id: 'open', text: 'Open' } "
        "});"
        "const [file] = await host.invoke('plugin:menu|new', { kind: 'Submenu', options: { id: 'file', text: 'File',"
        "    items: [[open, 'MenuItem']] } });"
        "const [bar] = await host.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [[file, 'Submenu']] } });"
        "return await host.invoke('plugin:menu|set_as_window_menu', { rid: bar });",
        [&](std::string previous) {
          // set_as_window_menu answers with the previous menu, which is null when the window had
          // none.
          results = previous;
          GtkWidget* bar = backend->menu_bar("main");
          if (bar == nullptr) {
            ADD_FAILURE() << "no menu bar";
            close();
            return;
          }
          GList* top = gtk_container_get_children(GTK_CONTAINER(bar));
          for (GList* at = top; at; at = at->next) {
            labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(at->data)));
            GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(at->data));
            GList* items = submenu ? gtk_container_get_children(GTK_CONTAINER(submenu)) : nullptr;
            for (GList* item = items; item; item = item->next) {
              labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
              gtk_menu_item_activate(GTK_MENU_ITEM(item->data));  // as a click on it would
            }
            g_list_free(items);
          }
          g_list_free(top);
          // 300 ms lets the activation's menu event reach the page's listener before the page is
          // asked.
          g_timeout_add(
              300,
              [](gpointer data) -> gboolean {
                auto* self = static_cast<WindowTest*>(data);
                self->evaluate("return [qvChosen, await window.__QV_HOST__.invoke('plugin:webview|webview_position')];",
                               [self](std::string chosen) {
                                 // final_href here holds the pair of chosen ids and web view
                                 // position, not an address.
                                 self->final_href = chosen;
                                 self->close();
                               });
                return G_SOURCE_REMOVE;
              },
              this);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(labels, (std::vector<std::string>{"File", "Open"}));
  EXPECT_EQ(results, "null") << "no menu bar before";
  const auto answer = Json::parse(final_href, nullptr, false);
  ASSERT_TRUE(answer.is_array() && answer.size() == 2) << final_href;
  EXPECT_EQ(answer[0], Json::array({"open"}));
  // The web view's y must be above zero once the bar is shown, unlike the 0, 0 the granted-queries
  // test sees without a menu.
  EXPECT_GT(answer[1].value("y", 0.0), 0) << "the web view sits below the menu bar: " << final_href;
}

// Searches every string-valued window property, the invoke function's source, the bridge object's
// JSON, the address and the markup for the z85 text of the key. The only expected output is the
// bridge's key names followed by true for frozen.
TEST_F(WindowTest, TheKeyIsInNoGlobalUrlOrMarkup) {
  auto code = run_script(
      "const key = " + Json(*z85_encode(kKey)).dump() +
      ";"
      "const hits = [];"
      "for (const name of Object.getOwnPropertyNames(window)) {"
      "  let value; try { value = window[name]; } catch { continue; }"
      "  if (typeof value === 'string' && value.includes(key)) hits.push(name);"
      "}"
      "const host = window.__QV_HOST__;"
      "if (String(host.invoke).includes(key)) hits.push('invoke source');"
      "if (JSON.stringify(host).includes(key)) hits.push('bridge object');"
      "if (location.href.includes(key) || document.documentElement.outerHTML.includes(key)) hits.push('page');"
      "hits.push(Object.keys(host).join(','), String(Object.isFrozen(host)));"
      "return hits.join(' ');");
  ASSERT_TRUE(code) << code.error().message;
  // Exactly the bridge's six members and its frozen flag; any hit would appear before them in the
  // joined text.
  EXPECT_EQ(results, "\"invoke,callback,unregister,deliver,os,scheme true\"");
}

// Follows a plain link at once, then calls open_url with an allowed address, a file address and a
// page-named program. It then clicks a _blank mail link and, after 1.5 s, follows another link.
// Three launches are expected, and the page must stay where it was.
TEST_F(WindowTest, LinksAndOpenUrlGoToTheSystemHandler) {
  auto code = run([&] {
    evaluate(
        "const host = window.__QV_HOST__;"
        "const follow = href => {"
        "  const plain = document.createElement('a'); plain.href = href; document.body.append(plain); plain.click(); };"
        // Followed at once, as inside the user's click; the same after waiting on the host is the script's own.
        "follow('https://quorvex.example/site');"
        "const opened = await host.invoke('plugin:opener|open_url', { url: 'https://quorvex.example/portal' });"
        "const refused = await host.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' }).catch(e => e);"
        "const program = await host.invoke('plugin:opener|open_url', { url: 'https://x.example/', with: 'xterm' })"
        "    .catch(e => e);"
        "const link = document.createElement('a');"
        "link.href = 'mailto:support@quorvex.example'; link.target = '_blank'; link.textContent = 'mail';"
        "document.body.append(link); link.click();"
        "await new Promise(r => setTimeout(r, 1500));"
        "follow('https://quorvex.example/unasked');"
        "return [opened, refused, program, location.href];",
        [&](std::string result) {
          // open_url resolves with null on success, which is the first element of the expected
          // result.
          results = result;
          // The two clicks reach the launcher through the web view's navigation decisions; wait for both.
          g_timeout_add(
              50,
              [](gpointer data) -> gboolean {
                auto* self = static_cast<WindowTest*>(data);
                // Polls every 50 ms until three launches have arrived; the time-out ends the test
                // if they never do.
                if (self->launcher.launched.size() < 3) return G_SOURCE_CONTINUE;
                // A little longer, so the unasked link would show if it went out.
                g_timeout_add(
                    300,
                    [](gpointer inner) -> gboolean {
                      auto* test = static_cast<WindowTest*>(inner);
                      test->evaluate("return location.href;", [test](std::string href) {
                        test->final_href = href;
                        test->close();
                      });
                      return G_SOURCE_REMOVE;
                    },
                    self);
                return G_SOURCE_REMOVE;
              },
              this);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(results,
            "[null,\"Not allowed to open url file:///etc/passwd\","
            "\"Not allowed to open url https://x.example/ with xterm\",\"quorvex://localhost/index.html\"]");
  EXPECT_EQ(final_href, "\"quorvex://localhost/index.html\"") << "the page stays where it was";
  auto launched = launcher.launched;
  std::ranges::sort(launched);  // the followed link and the host calls travel separately
  EXPECT_EQ(launched, (std::vector<std::string>{"https://quorvex.example/portal", "https://quorvex.example/site",
                                                "mailto:support@quorvex.example"}))
      << "a link the script follows on its own, long after any click, stays unopened";
}

// Asks every window, webview, app and path query once, then toggles the developer tools twice. The
// inspector must open and then close, or the toggle must be refused both times in an NDEBUG build.
TEST_F(WindowTest, AnswersTheGrantedQueriesFromTheRealWindow) {
  Json answers;
  bool inspector_shown = false, inspector_closed = false;
  auto code = run([&] {
    evaluate(
        "const host = window.__QV_HOST__;"
        "const ask = (cmd, args) => host.invoke(cmd, args).catch(e => 'rejected ' + e);"
        "const answers = {};"
        "for (const cmd of ['title', 'get_all_windows', 'scale_factor', 'inner_position', 'outer_position',"
        "    'inner_size', 'outer_size', 'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused',"
        "    'is_decorated', 'is_resizable', 'is_maximizable', 'is_minimizable', 'is_closable', 'is_visible',"
        "    'is_enabled', 'is_always_on_top', 'theme', 'current_monitor', 'primary_monitor', 'available_monitors',"
        "    'cursor_position', 'activity_name', 'scene_identifier', 'internal_toggle_maximize'])"
        "  answers[cmd] = await ask('plugin:window|' + cmd);"
        "answers.monitor_from_point = await ask('plugin:window|monitor_from_point', { x: 1, y: 1 });"
        "for (const cmd of ['get_all_webviews', 'webview_position', 'webview_size'])"
        "  answers[cmd] = await ask('plugin:webview|' + cmd);"
        "for (const cmd of ['name', 'version', 'identifier'])"
        "  answers['app ' + cmd] = await ask('plugin:app|' + cmd);"
        "answers.appData = await ask('plugin:path|resolve_directory', { directory: 'appData' });"
        "answers.resource = await ask('plugin:path|resolve_directory', { directory: 'resource' });"
        "answers.devtools = await ask('plugin:webview|internal_toggle_devtools');"
        "return answers;",
        [&](std::string result) {
          answers = Json::parse(result, nullptr, false);
          inspector_shown = backend->devtools_open("main");
          // The second toggle closes what the first opened; in an NDEBUG build it is refused
          // again.
          evaluate("return await window.__QV_HOST__.invoke('plugin:webview|internal_toggle_devtools');",
                   [&](std::string second) {
                     EXPECT_EQ(second,
                               kDevtoolsToggled ? "null" : "error: the developer tools are not enabled in this build");
                     inspector_closed = !backend->devtools_open("main");
                     close();
                   });
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  ASSERT_TRUE(answers.is_object()) << answers;
  for (const auto& [cmd, answer] : answers.items()) {
    // devtools is skipped here because NDEBUG builds are expected to reject it.
    if (cmd == "devtools") continue;
    EXPECT_FALSE(answer.is_string() && answer.get<std::string>().starts_with("rejected")) << cmd << ": " << answer;
  }
  EXPECT_EQ(answers["title"], "Quorvex");
  EXPECT_EQ(answers["get_all_windows"], Json::array({"main"}));
  // Without a menu bar the web view fills the window, so its size matches the inner size and its
  // position is 0, 0.
  EXPECT_EQ(answers["inner_size"], (Json{{"width", 1366}, {"height", 820}}));
  EXPECT_EQ(answers["webview_size"], (Json{{"width", 1366}, {"height", 820}}));
  EXPECT_EQ(answers["webview_position"], (Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(answers["get_all_webviews"], Json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  for (const char* flag : {"is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
                           "is_visible", "is_enabled"}) {
    EXPECT_EQ(answers[flag], true) << flag;
  }
  for (const char* flag : {"is_fullscreen", "is_minimized", "is_always_on_top"})
    EXPECT_EQ(answers[flag], false) << flag;
  EXPECT_TRUE(answers["theme"] == "light" || answers["theme"] == "dark") << answers["theme"];
  EXPECT_TRUE(answers["available_monitors"].is_array() && !answers["available_monitors"].empty());
  EXPECT_EQ(answers["primary_monitor"], answers["available_monitors"][0]);
  EXPECT_EQ(answers["monitor_from_point"], answers["available_monitors"][0]);
  EXPECT_TRUE(answers["cursor_position"].contains("x")) << answers["cursor_position"];
  EXPECT_EQ(answers["activity_name"], nullptr);
  EXPECT_EQ(answers["internal_toggle_maximize"], nullptr);
  EXPECT_EQ(answers["app name"], "Quorvex");
  EXPECT_EQ(answers["app version"], "0.1.3");
  EXPECT_EQ(answers["app identifier"], "com.quorvex.desktop");
  // Development builds have the developer tools; the builds traders get refuse the toggle.
  if (kDevtoolsToggled) {
    EXPECT_EQ(answers["devtools"], nullptr);
    EXPECT_TRUE(inspector_shown);
  } else {
    EXPECT_EQ(answers["devtools"], "rejected the developer tools are not enabled in this build");
    EXPECT_FALSE(inspector_shown);
  }
  const std::string data_folder = g_get_user_data_dir();
  EXPECT_EQ(answers["appData"], data_folder + "/com.quorvex.desktop");
  // The resource folder is the folder of the running executable, resolved through /proc/self/exe.
  EXPECT_EQ(answers["resource"], std::filesystem::canonical("/proc/self/exe").parent_path().string());
  EXPECT_TRUE(inspector_closed);
  // Centred on its monitor; a window wider than the monitor keeps its left edge on it.
  const Json& screen = answers["current_monitor"]["size"];
  const Json& outer = answers["outer_size"];
  // Half the free space on each axis is where a centred window starts; std::max keeps that at 0
  // when the window is larger, e.g. a monitor 1280 wide and a window wider than that give x 0,
  // within one pixel.
  const double free_x = screen["width"].get<double>() - outer["width"].get<double>();
  const double free_y = screen["height"].get<double>() - outer["height"].get<double>();
  EXPECT_NEAR(answers["outer_position"]["x"].get<double>(), std::max(0.0, free_x / 2), 1) << answers;
  EXPECT_NEAR(answers["outer_position"]["y"].get<double>(), std::max(0.0, free_y / 2), 1) << answers;
}

// Each case clicks one link; a listener that runs after the click script notes whether the script took the
// click (it prevents the default when it does) and then stops the web view's own handling, so only the click
// script can reach the launcher.
TEST_F(WindowTest, TheClickScriptOpensOnlyTheLinksItShould) {
  // Receives the script's report of the clicks whose outcome disagreed with their case's acts
  // flag.
  std::string acted;
  // Listed in the order the cases are clicked: a blank target, a ctrl click, a shift click on a
  // mail link, a ctrl tel click, a link inside a shadow root, and one whose target comes from a
  // base element. The alt, meta, middle-button, plain, ftp, file and prevented clicks must add
  // nothing.
  const std::vector<std::string> expected{"https://quorvex.example/plain-blank", "https://quorvex.example/ctrl",
                                          "mailto:support@quorvex.example",      "tel:+441234567",
                                          "https://quorvex.example/shadow",      "https://quorvex.example/base"};
  auto code = run([&] {
    // The click is dispatched on an inner span with composed set, so it has to bubble out of the
    // link, and in the shadow case out of the shadow root, before the window listener records it.
    evaluate(
        "const cases = ["
        "  { name: 'plain blank', href: 'https://quorvex.example/plain-blank', target: '_blank', acts: true },"
        "  { name: 'alt', href: 'https://quorvex.example/alt', target: '_blank', init: { altKey: true }, acts: false },"
        "  { name: 'meta', href: 'https://quorvex.example/meta', target: '_blank', init: { metaKey: true }, acts: "
        "false },"
        "  { name: 'middle', href: 'https://quorvex.example/middle', target: '_blank', init: { button: 1 }, acts: "
        "false },"
        "  { name: 'ctrl', href: 'https://quorvex.example/ctrl', init: { ctrlKey: true }, acts: true },"
        "  { name: 'shift self', href: 'mailto:support@quorvex.example', target: '_self', init: { shiftKey: true }, "
        "acts: true },"
        "  { name: 'ctrl tel', href: 'tel:+441234567', init: { ctrlKey: true }, acts: true },"
        "  { name: 'plain', href: 'https://quorvex.example/plain', acts: false },"
        "  { name: 'ftp', href: 'ftp://quorvex.example/file', target: '_blank', acts: false },"
        "  { name: 'file ctrl', href: 'file:///etc/passwd', init: { ctrlKey: true }, acts: false },"
        "  { name: 'prevented', href: 'https://quorvex.example/prevented', target: '_blank', prevent: true },"
        "  { name: 'shadow', href: 'https://quorvex.example/shadow', target: '_blank', shadow: true, acts: true },"
        "  { name: 'base', href: 'https://quorvex.example/base', base: '_blank', acts: true },"
        "];"
        "let taken = null;"
        "window.addEventListener('click', e => { taken = e.defaultPrevented; e.preventDefault(); });"
        "const report = [];"
        "for (const c of cases) {"
        "  const link = document.createElement('a');"
        "  link.href = c.href; link.textContent = c.name;"
        "  if (c.target) link.target = c.target;"
        "  if (c.prevent) link.addEventListener('click', e => e.preventDefault());"
        "  let inner = document.createElement('span'); inner.textContent = c.name; link.append(inner);"
        "  let holder = link;"
        "  if (c.shadow) { holder = document.createElement('div'); holder.attachShadow({ mode: 'open' }).append(link); "
        "}"
        "  const base = c.base ? document.createElement('base') : null;"
        "  if (base) { base.target = c.base; document.head.append(base); }"
        "  document.body.append(holder);"
        "  taken = null;"
        "  inner.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, "
        "...c.init }));"
        "  if (!c.prevent && taken !== c.acts) report.push(c.name + (taken ? ' was taken' : ' was left'));"
        "  holder.remove(); if (base) base.remove();"
        "}"
        "return report.join('; ') || 'as expected';",
        [&](std::string result) {
          acted = result;
          // The opener's calls are not awaited by the script; give them time to arrive, then a little more so a
          // call that should not be there would show.
          g_timeout_add(
              50,
              [](gpointer data) -> gboolean {
                auto* self = static_cast<WindowTest*>(data);
                // Six launches match the six expected addresses; polling continues until all of
                // them have arrived.
                if (self->launcher.launched.size() < 6) return G_SOURCE_CONTINUE;
                g_timeout_add(
                    300,
                    [](gpointer inner) -> gboolean {
                      auto* test = static_cast<WindowTest*>(inner);
                      test->evaluate("return location.href;", [test](std::string href) {
                        test->final_href = href;
                        test->close();
                      });
                      return G_SOURCE_REMOVE;
                    },
                    self);
                return G_SOURCE_REMOVE;
              },
              this);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(acted, "\"as expected\"");
  // Compared in order, unlike the sorted comparison in LinksAndOpenUrlGoToTheSystemHandler, since
  // the clicks happen one after another.
  EXPECT_EQ(launcher.launched, expected);
  EXPECT_EQ(final_href, "\"quorvex://localhost/index.html\"") << "the page stays where it was";
}

// Decodes the built-in icon to 128 by 128 RGBA, that is 65536 bytes, with a transparent corner and
// an opaque centre. Bytes that only begin like a PNG fail, and so does empty input.
TEST(WindowIcon, DecodesTheProgramsIconAndNothingElse) {
  const auto icon = gtk::load_default_window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 128u);
  EXPECT_EQ(icon->height, 128u);
  ASSERT_EQ(icon->rgba.size(), 128u * 128u * 4u);
  EXPECT_EQ(icon->rgba[3], 0) << "the corner is transparent: alpha is kept";
  // Offset of the pixel at row 64, column 64: (64 times 128 plus 64) times 4 = 33024; adding 3
  // reaches its alpha byte.
  const std::size_t centre = (64 * 128 + 64) * 4;
  EXPECT_EQ(icon->rgba[centre + 3], 255);
  const std::vector<std::uint8_t> garbage{0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(gtk::decode_window_icon(garbage));
  EXPECT_FALSE(gtk::decode_window_icon({}));
}

// A real button press, so the page acts inside a user gesture as it does when a trader clicks.
void click_web_view(WebKitWebView* view, double x, double y) {
  // The view's GDK window is the target; each event takes its own reference to it, which
  // gdk_event_free drops along with the event.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // A press then a release, which makes one full click of button 1.
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(surface));
    event->button.send_event = TRUE;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, pointer);
    // Handed straight to GTK's event handling rather than queued.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// The page records the initial permission, asks for permission inside a body click handler, and
// writes local and session storage. After the real click and 800 ms the script reads everything
// back, expecting permission granted throughout and a secure context at the scheme's origin.
TEST_F(WindowTest, GrantsNotificationsAndKeepsStorage) {
  auto code = run([&] {
    evaluate(
        "window.qvInitial = Notification.permission;"
        "document.body.addEventListener('click', async () => {"
        "  window.qvAsked = await Notification.requestPermission(); });"
        "localStorage.setItem('qv_probe', '1'); sessionStorage.setItem('qv_probe', '2');"
        "return true;",
        [&](std::string) {
          click_then_evaluate(800,
                              "return [window.qvInitial, window.qvAsked, Notification.permission, "
                              "localStorage.getItem('qv_probe'), sessionStorage.getItem('qv_probe'),"
                              "        window.isSecureContext, location.origin];");
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(results, "[\"granted\",\"granted\",\"granted\",\"1\",\"2\",true,\"quorvex://localhost\"]");
}

// A loopback trading-server stand-in: answers one HTTP request with CORS headers, or upgrades it to a
// WebSocket and sends one text frame, as the simulated server does.
class LoopbackServer {
 public:
  // Listens on a free port chosen by the system on any address; the port is read back through
  // port().
  LoopbackServer() : service_(gtk::adopt(g_socket_service_new())) {
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
    // Each connection is answered inside the incoming handler; returning TRUE marks the connection
    // as handled.
    g_signal_connect(service_.get(), "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer) -> gboolean {
                       answer(connection);
                       return TRUE;
                     }),
                     nullptr);
    g_socket_service_start(service_.get());
  }
  ~LoopbackServer() { g_socket_service_stop(service_.get()); }
  guint16 port() const { return port_; }

 private:
  // Reads until the blank line that ends the headers, then answers once; a connection that closes
  // or fails first gets no answer.
  static void answer(GSocketConnection* connection) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const gssize got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::string response;
    // A Sec-WebSocket-Key header selects the upgrade path; any other request gets the JSON reply.
    const auto key_at = request.find("Sec-WebSocket-Key: ");
    if (key_at != std::string::npos) {
      const auto end = request.find("\r\n", key_at);
      // 19 is the length of "Sec-WebSocket-Key: ", so the substring is the key value up to its
      // line end; the handshake's fixed suffix is appended before hashing.
      const std::string key = request.substr(key_at + 19, end - key_at - 19) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
      guint8 digest[20];
      gsize length = sizeof digest;
      GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA1);
      g_checksum_update(sum, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
      g_checksum_get_digest(sum, digest, &length);
      g_checksum_free(sum);
      // The Base64 of the 20-byte SHA-1 digest is the Sec-WebSocket-Accept value the browser
      // checks.
      gtk::GCharPtr accept(g_base64_encode(digest, length));
      response =
          "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Accept: " +
          std::string(accept.get()) + "\r\n\r\n";
      const std::string text = "{\"type\":\"pong\"}";
      // 0x81 starts a final text frame. The next byte is an unmasked length, which fits in one
      // byte while the text stays under 126 bytes, as these 15 bytes do.
      response += static_cast<char>(0x81);
      response += static_cast<char>(text.size());
      response += text;
    } else {
      // Access-Control-Allow-Origin * lets the page read the reply from its own origin, and
      // Content-Length with Connection close marks where the reply ends.
      const std::string body = "{\"data\":[\"EURUSD\"]}";
      response =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
          "Content-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // The whole response is written and flushed before the handler returns, on the same
    // connection.
    g_output_stream_write_all(out, response.data(), response.size(), nullptr, nullptr, nullptr);
    g_output_stream_flush(out, nullptr, nullptr);
  }

  gtk::GObjectPtr<GSocketService> service_;
  guint16 port_ = 0;
};

// The server starts before run, so its port is known when the script text is built. Fetch and
// socket failures resolve to text instead of throwing, so the result shows which step failed.
TEST_F(WindowTest, ThePageReachesALoopbackServerByFetchAndWebSocket) {
  LoopbackServer server;
  const std::string base = "127.0.0.1:" + std::to_string(server.port());
  auto code = run_script("const reply = await fetch('http://" + base +
                         "/api/v1/market/instruments').then(r => r.json(),"
                         "    e => 'fetch failed: ' + e);"
                         "const frame = await new Promise(resolve => {"
                         "  const socket = new WebSocket('ws://" +
                         base +
                         "/ws');"
                         "  socket.onmessage = m => { resolve(m.data); socket.close(); };"
                         "  socket.onerror = () => resolve('socket failed');"
                         "  setTimeout(() => resolve('socket timed out'), 5000);"
                         "});"
                         "return [reply, frame];");
  ASSERT_TRUE(code) << code.error().message;
  // The WebSocket message arrives as a string, so the frame appears JSON-quoted inside the array.
  EXPECT_EQ(results, "[{\"data\":[\"EURUSD\"]},\"{\\\"type\\\":\\\"pong\\\"}\"]");
}

// Clicks a download link for the chart as a PNG whose name starts with "../"; the file must appear
// directly in the downloads folder under the name without "../", and the page must not move.
TEST_F(WindowTest, SavesAChartPictureLinkAsAFileAndStaysOnThePage) {
  const std::string downloads = storage.path + "/downloads";
  auto code = run([&] {
    evaluate(
        "const link = document.createElement('a');"
        "link.href = document.getElementById('chart').toDataURL('image/png');"
        "link.download = '../EURUSD_M15_2026-12-12-19-30.png';"
        "document.body.append(link); link.click();"
        "return location.href;",
        [&](std::string result) {
          results = result;
          // Polls every 100 ms until the file exists and has some bytes, then closes; otherwise
          // the time-out ends the test.
          auto poll = +[](gpointer data) -> gboolean {
            auto* self = static_cast<WindowTest*>(data);
            const auto saved = self->storage.path + "/downloads/EURUSD_M15_2026-12-12-19-30.png";
            if (!std::filesystem::exists(saved) || std::filesystem::file_size(saved) == 0) return G_SOURCE_CONTINUE;
            self->close();
            return G_SOURCE_REMOVE;
          };
          g_timeout_add(100, poll, this);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(results, "\"quorvex://localhost/index.html\"");
  const auto saved = downloads + "/EURUSD_M15_2026-12-12-19-30.png";
  ASSERT_TRUE(std::filesystem::exists(saved));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(saved.c_str());
  EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  // 600 is the width of the canvas the chart draws on.
  EXPECT_EQ(cairo_image_surface_get_width(picture), 600);
  cairo_surface_destroy(picture);
}

// Page scripts that hook every prototype JSON.stringify consults, and messages the host must refuse without
// stopping: the key stays unseen, each call gets an error, and the host answers afterwards.
TEST_F(WindowTest, HostileBridgeCallsGetErrorsAndNeverSeeTheKey) {
  // The z85 text of the key, searched for in everything the page's hooks saw.
  const std::string key = *z85_encode(kKey);
  // The hooks make each object or array JSON.stringify consults record its own keys and values,
  // and a setter for key on Object.prototype records values set through it. hooked true shows the
  // hooks ran, and an empty leaked list shows none of them saw the key.
  auto code = run_script(
      "const host = window.__QV_HOST__;"
      "const seen = [];"
      "const note = function () { seen.push(Object.keys(this).map(k => k + '=' + String(this[k])).join(',')); "
      "return this; };"
      "Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, writable: true, value: note });"
      "Object.defineProperty(Array.prototype, 'toJSON', { configurable: true, writable: true, value: note });"
      "Object.defineProperty(Object.prototype, 'key', { configurable: true,"
      "  set(value) { seen.push('set ' + value); }, get() { return undefined; } });"
      "const attempt = p => p.then(v => 'resolved ' + v, e => 'rejected ' + (e instanceof Error ? e.message : e));"
      "const greeting = await attempt(host.invoke('greet', { name: 'Ann' }));"
      "const bytes = await attempt(host.invoke('greet', new Uint8Array([1, 2])));"
      "const memory = await attempt(host.invoke('plugin:image|from_path', { path: '/proc/self/mem' }));"
      "const deep = await attempt(window.webkit.messageHandlers.qvhost.postMessage("
      "    '{\"cmd\":\"greet\",\"args\":' + '['.repeat(200000) + ']'.repeat(200000) + '}'));"
      "delete Object.prototype.toJSON; delete Array.prototype.toJSON; delete Object.prototype.key;"
      "const after = await attempt(host.invoke('greet', { name: 'Bo' }));"
      "return { greeting, bytes, memory, deep, after, hooked: seen.length > 0,"
      "         leaked: seen.filter(s => s.includes(" +
      Json(key).dump() + ")) };");
  ASSERT_TRUE(code) << code.error().message;
  const auto answers = Json::parse(results, nullptr, false);
  ASSERT_TRUE(answers.is_object()) << results;
  EXPECT_EQ(answers["greeting"], "resolved Hello, Ann! You have been greeted by the Quorvex desktop host.");
  EXPECT_EQ(answers["bytes"],
            "rejected command greet expected a value for key name but the IPC call used a bytes payload");
  // /proc/self/mem is opened as an ordinary file, and the read error's text is passed back in the
  // rejection.
  EXPECT_EQ(answers["memory"], "rejected the file /proc/self/mem cannot be read: Input/output error");
  // 200000 nested brackets exceed the depth limit of 128; the next greet still succeeds, showing
  // the host kept running.
  EXPECT_EQ(answers["deep"], "rejected malformed command message: nested deeper than 128 levels");
  EXPECT_EQ(answers["after"], "resolved Hello, Bo! You have been greeted by the Quorvex desktop host.");
  EXPECT_EQ(answers["hooked"], true) << "the page's toJSON ran on its own arguments";
  EXPECT_EQ(answers["leaked"], Json::array());
}

// Frames a script makes, on its own and inside a real click, open nothing outside and save nothing; a link the
// page follows in its own frame still opens outside, so the launcher would have shown any call.
TEST_F(WindowTest, ScriptMadeFramesNeitherLaunchNorDownload) {
  const std::string downloads = storage.path + "/downloads";
  auto code = run([&] {
    // Six frames are made before any click and six more in the body click handler, hence the 12
    // frames expected. None may launch or save anything, while the link the script follows
    // afterwards in its own frame must launch once.
    evaluate(
        "const sources = ['https://quorvex.example/framed', 'mailto:a@quorvex.example?attach=/etc/passwd',"
        "  'mailto:a@quorvex.example', 'tel:+441234567', 'data:text/plain,saved', 'data:text/html,<b>x</b>'];"
        "const makeFrames = () => { for (const src of sources) {"
        "  const frame = document.createElement('iframe'); frame.src = src; document.body.append(frame); } };"
        "document.body.addEventListener('click', () => { makeFrames(); window.qvClicked = true; });"
        "makeFrames();"
        "return true;",
        [&](std::string) {
          // Waits 1000 ms after the click before the script, then lingers 500 ms, so a stray
          // launch or download would be recorded before the window closes.
          click_then_evaluate(1000,
                              "const frames = document.querySelectorAll('iframe').length;"
                              "const link = document.createElement('a');"
                              "link.href = 'https://quorvex.example/followed';"
                              "document.body.append(link); link.click();"
                              "return [window.qvClicked === true, frames, location.href];",
                              500);
        });
  });
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(results, "[true,12,\"quorvex://localhost/index.html\"]");
  EXPECT_EQ(launcher.launched, std::vector<std::string>{"https://quorvex.example/followed"});
  // The downloads folder may never be created; a missing folder and an empty one both count as
  // nothing saved.
  const bool saved_any = std::filesystem::exists(downloads) && !std::filesystem::is_empty(downloads);
  EXPECT_FALSE(saved_any) << "nothing written to " << downloads;
}

}  // namespace
}  // namespace qv

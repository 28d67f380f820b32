// Start-up as a process: the context thread, the fatal end, the exit code when the window closes, and the
// program started twice. Needs a display (Xvfb in ctest) for the window cases.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtk_backend.hpp"
#include "run.hpp"

// Last, and its macros that collide with ordinary names dropped: only the window listing below uses it.
#include <X11/Xlib.h>
#undef Status
#undef Bool
#undef None

namespace qv {

const AssetTable& fixture_assets();

namespace {

TEST(ContextThread, BuildsTheContextOnItsOwnThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  std::size_t stack = 0;
  bool own_thread = false;
  char name[16] = {};
  const auto context = make_context(AssetDescriptor{&fixture_assets()}, [&](const AssetDescriptor& assets) {
    own_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return build_context(assets, {});
  });
  EXPECT_TRUE(own_thread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_LT(stack, 9u * 1024 * 1024);
  EXPECT_STREQ(name, "qv-context");
  EXPECT_EQ(context.configuration.identity.name, "Quorvex");
  EXPECT_EQ(context.assets.entries().size(), fixture_assets().assets.entries.size());
}

TEST(ContextThread, AFailureThereEndsTheProcessWithStatusSeven) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(make_context(AssetDescriptor{&fixture_assets()},
                           [](const AssetDescriptor&) -> Result<ApplicationContext> {
                             return Error{"invalid semantic version: 0.1"};
                           }),
              ::testing::ExitedWithCode(7),
              "^thread 'builds the generated app context' failed at .*run\\.cpp:[0-9]+:\ninvalid semantic version: "
              "0\\.1\nnote: ");
}

TEST(Run, ClosingTheWindowEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string storage = (std::filesystem::current_path() / "startup_test_storage").string();
  std::filesystem::remove_all(storage);
  EXPECT_EXIT(
      {
        gtk::GtkBackend* self = nullptr;
        gtk::GtkBackendOptions options;
        options.data_directory = storage;
        options.on_windows_created = [&self] {
          WebKitWebView* view = self->web_view("main");
          g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) static_cast<gtk::GtkBackend*>(data)->close("main");
                           }),
                           self);
        };
        gtk::GtkBackend backend(std::move(options));
        self = &backend;
        run_on(backend);
      },
      ::testing::ExitedWithCode(0), "");
}

// Top-level windows on screen titled `title`, counted through the X server itself.
int windows_titled(Display* display, const char* title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count; ++i) {
    // GDK also names its hidden group-leader window after the program: only windows on screen count.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      found += std::string(name) == title ? 1 : 0;
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST(Run, ASecondStartIsASecondProcessWithItsOwnWindow) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display";
  // Windows of other programs come and go while they are listed; Xlib would end this process over such a window.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const std::string storage = (std::filesystem::current_path() / "second_start_storage").string();
  std::vector<pid_t> started;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The web view keeps its storage under the user's data folder: point that into the build folder.
      setenv("XDG_DATA_HOME", storage.c_str(), 1);
      setenv("XDG_CACHE_HOME", storage.c_str(), 1);
      execl(QV_HOST_BINARY, QV_HOST_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    started.push_back(child);
  }
  int windows = 0;
  for (int tries = 0; tries < 200 && windows < 2; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    windows = windows_titled(display, "Quorvex");
  }
  EXPECT_EQ(windows, 2);
  for (const pid_t child : started) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "both programs still run";
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  XCloseDisplay(display);
}

}  // namespace
}  // namespace qv

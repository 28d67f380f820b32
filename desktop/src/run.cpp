/*
 * Starts the program. host_main calls run, which makes the GTK backend and hands it to run_on.
 * run_on gets a builder with a fresh command key and adds the link opener plugin and the host
 * command handler. It builds the application context on a separate thread with an 8 MiB stack,
 * then builds and runs the application and exits with the loop's code. Every failure goes to
 * fatal, which prints the thread name, source location and message and ends the process at once.
 */
#include "run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "gtk_backend.hpp"
#include "host_commands.hpp"
#include "link_opener.hpp"
#include "window_icon.hpp"

namespace qv {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr std::string_view kContextThreadName = "builds the generated app context";
static_assert(kContextThreadName.size() == 32);

// Every thread starts out as "main" in fatal's report; the context thread renames its own copy.
thread_local std::string_view current_thread_name = "main";

// Filled by the context thread; each side holds one share, the last to let go frees it.
using ContextSlot = std::shared_ptr<std::optional<ApplicationContext>>;

// Allocated on the heap by make_context and passed through pthread's void* argument;
// context_thread_entry takes ownership. build points at make_context's argument, which stays alive
// because make_context waits for the join.
struct ContextThreadStart {
  ContextSlot slot;
  AssetDescriptor descriptor;
  const ContextBuilder* build;
};

void context_thread_main(ContextSlot slot, const AssetDescriptor& descriptor, const ContextBuilder& build) {
  current_thread_name = kContextThreadName;
  auto context = build(descriptor);
  // fatal does not return, so whenever this function returns the slot has been filled.
  if (!context) fatal(context.error().message);
  *slot = std::move(context).value();
}

void* context_thread_entry(void* raw) {
  std::unique_ptr<ContextThreadStart> start(static_cast<ContextThreadStart*>(raw));
  // The kernel keeps at most 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), "qv-context");
  context_thread_main(std::move(start->slot), start->descriptor, *start->build);
  return nullptr;
}

}  // namespace

ApplicationContext make_context(const AssetDescriptor& descriptor, const ContextBuilder& build) {
  auto slot = std::make_shared<std::optional<ApplicationContext>>();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Reserved address space: pages are committed only as the thread touches them.
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  // start is released only once the thread exists; if creation fails, fatal exits while it is
  // still owned here.
  auto start = std::make_unique<ContextThreadStart>(ContextThreadStart{slot, descriptor, &build});
  pthread_t thread{};
  const int created = pthread_create(&thread, &attributes, context_thread_entry, start.get());
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  start.release();  // the thread owns it now
  // Joining before reading the slot makes the thread's write visible here. It also keeps
  // descriptor and build alive for as long as the thread uses them.
  if (const int joined = pthread_join(thread, nullptr); joined != 0) {
    fatal(std::string("failed to join on thread: ") + std::strerror(joined));
  }
  if (!*slot) fatal("the application context was not made");
  return std::move(**slot);
}

void fatal(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "thread '%.*s' failed at %s:%u:\n%.*s\nnote: run the program under gdb to obtain a backtrace\n",
               static_cast<int>(current_thread_name.size()), current_thread_name.data(), where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // _Exit ends the process without destructors, atexit handlers or stream flushing, which is why
  // stderr is flushed first.
  std::_Exit(7);
}

void run_on(Backend& backend) {
  auto builder = AppBuilder::with_defaults();
  if (!builder) fatal(builder.error().message);
  builder.value().plugin([](Backend& platform) { return std::make_unique<LinkOpener>(platform.launcher()); });
  builder.value().command_handler(handle_command);

  const AssetDescriptor descriptor{&embedded_assets()};
  // The lambda runs on the context thread; it is a temporary that stays valid because make_context
  // joins before returning.
  ApplicationContext context = make_context(
      descriptor, [](const AssetDescriptor& assets) { return build_context(assets, gtk::load_default_window_icon); });
  if (context.assets.placeholder_page()) {
    std::fputs("quorvex: this build holds no web page (dist/ was missing when it was built); showing a placeholder\n",
               stderr);
  }
  auto code = std::move(builder).value().build_and_run(std::move(context), backend);
  if (!code) fatal(code.error().message);
  std::exit(code.value());
}

void run() {
  gtk::GtkBackend backend;
  run_on(backend);
}

void host_main() { run(); }

}  // namespace qv

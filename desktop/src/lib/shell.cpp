/*
 * Connects pages in the web view to host commands and decides where pages may navigate. The
 * constructor fills in the bridge script with this run's key, then gathers the built-in modules,
 * the caller's plugins and their page scripts. AppBuilder::build_and_run makes the Shell, lets the
 * backend create its loop, sets up the plugins and runs the loop. Each message a page posts goes
 * through receive, which checks nesting, shape, key, window and origin. It then goes to route and
 * route_checked, which send plain commands to the command handler and plugin:-prefixed ones
 * through a grant check to the named plugin.
 */
#include "shell.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "builtin_modules.hpp"
#include "z85.hpp"

namespace qv {
namespace {

// The key lives only in this closure: the page gets a frozen bridge object whose invoke adds it to each
// message, so no global, URL or log ever holds it. The script runs in the top frame of the host's own pages
// only (the platform injects it so), before the page's scripts can replace JSON or the channel.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '@GLOBAL@')) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['@HANDLER@'];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var isView = ArrayBuffer.isView;
  var key = @KEY@;
  // The key is joined to the message as text after the page's values have been written: writing calls toJSON
  // methods, which a page script may define on any prototype, so the key never sits in an object being written.
  var keyMember = ',"key":' + stringify(key);
  function asText(error) {
    return error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);
  }
  function invoke(cmd, args, options) {
    void options;
    var text;
    try {
      var head = '{"cmd":' + stringify(String(cmd)) + keyMember;
      if (args instanceof ArrayBuffer || isView(args)) {
        var bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        text = head + ',"bytes":' + stringify(Array.prototype.slice.call(bytes)) + '}';
      } else {
        var body = stringify(args === undefined ? {} : args);
        text = head + (typeof body === 'string' ? ',"args":' + body : '') + '}';
      }
    } catch (error) { return Promise.reject(asText(error)); }
    return post(text).then(function (reply) { return reply === undefined ? null : reply; },
                           function (error) { throw asText(error); });
  }
  // Event listeners: the page registers a function and passes its number; the host calls deliver with it.
  var callbacks = new Map();
  var nextCallback = 1;
  function callback(fn) {
    if (typeof fn !== 'function') throw new TypeError('callback expects a function');
    var id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }
  function unregister(id) { callbacks.delete(id); }
  function deliver(id, message) {
    var fn = callbacks.get(id);
    if (fn) fn(message);
  }
  Object.defineProperty(window, '@GLOBAL@', {
    value: Object.freeze({ invoke: invoke, callback: callback, unregister: unregister, deliver: deliver,
                           os: '@OS@', scheme: '@SCHEME@' }),
    enumerable: false, configurable: false, writable: false
  });
})();
)JS";

// Searching resumes after the inserted text, so a replacement that itself contains the placeholder
// is not replaced a second time.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Constant time, so a page cannot learn the key byte by byte from reply timing.
bool same_key(std::string_view presented, std::string_view expected) {
  // A length mismatch returns at once, so timing can show only the length. The XORs of all byte
  // pairs are ORed together, so difference stays zero only when every byte matches, and the loop
  // always runs the full length.
  if (presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace

// Every placeholder is filled from host constants except the key. The key is written through the
// JSON library as a string literal, so it lands in the script as a quoted value.
std::string page_bridge_script(std::string_view os_name, std::string_view key) {
  std::string script(kBridgeTemplate);
  replace_all(script, "@GLOBAL@", kBridgeGlobalName);
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@OS@", os_name);
  replace_all(script, "@SCHEME@", kAssetScheme);
  replace_all(script, "@KEY@", Json(std::string(key)).dump());
  return script;
}

// getrandom may fill fewer bytes than asked or be interrupted by a signal, so the loop asks for
// the remainder until all 16 bytes are filled. EINTR retries; any other failure returns an error
// with the system's message instead of a partial key.
Result<CommandKey> random_command_key() {
  CommandKey key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("the system's random source failed: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  return key;
}

// Built-in modules come first and the caller's plugins follow. So find_plugin prefers a built-in
// of the same name, and setup, page_started and menu_chosen reach plugins in that order. The
// 16-byte key always encodes to 20 Z85 characters. key_text_ is empty only if encoding fails, and
// receive then refuses every message.
Shell::Shell(CommandKey key, std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler,
             ApplicationContext context, Backend& backend)
    : key_text_(z85_encode(key).value_or("")), handler_(std::move(handler)), context_(std::move(context)) {
  plugins_ = builtin_modules(context_, backend);
  for (auto& plugin : plugins) plugins_.push_back(std::move(plugin));
  page_scripts_.push_back(page_bridge_script("linux", key_text_));
  for (const auto& plugin : plugins_) {
    if (!plugin->page_script().empty()) page_scripts_.emplace_back(plugin->page_script());
  }
}

std::string Shell::app_url(std::string_view application_path) const {
  while (application_path.starts_with('/')) application_path.remove_prefix(1);
  return std::string(kAssetScheme) + "://" + std::string(kAssetHost) + "/" + std::string(application_path);
}

bool Shell::is_app_url(std::string_view url) const {
  const auto parsed = parse_url(url);
  return parsed && parsed.value().scheme == kAssetScheme && parsed.value().has_authority &&
         parsed.value().host == kAssetHost && !parsed.value().port;
}

// Linear search in plugin order; the first plugin with the name wins, and nullptr means none has
// it.
Plugin* Shell::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

// One pass tracks only bracket depth and whether it is inside a string, so nothing is built: for
// [{"a":"[["}] the depth reaches 2, as the brackets inside the string are skipped. A backslash in
// a string skips the next character, so an escaped quote does not end the string. Closers at depth
// 0 are ignored, and unbalanced text is left for the parser to refuse.
bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// Checks run from cheapest to most specific: nesting before parsing so a deep message is never
// built, then shape, key, window and origin. Each refusal answers through the responder and stops
// there.
void Shell::receive(const CallerInfo& caller, std::string_view message_text, Responder responder) {
  if (!json_nesting_within(message_text, kMaxMessageNesting)) {
    responder.reject("malformed command message: nested deeper than " + std::to_string(kMaxMessageNesting) + " levels");
    return;
  }
  // Parsing without exceptions: bad JSON yields a discarded value rather than a throw, and gets
  // the same refusal as a message of the wrong shape.
  Json message = Json::parse(message_text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.reject("malformed command message");
    return;
  }
  const std::string name = message["cmd"].get<std::string>();
  // A missing, non-string or wrong key is refused, and the refusal text names only the command,
  // never the key.
  const bool key_ok = message.contains("key") && message["key"].is_string() && !key_text_.empty() &&
                      same_key(message["key"].get<std::string>(), key_text_);
  if (!key_ok) {
    responder.reject("Command " + name + " refused: the call did not come from this run's page bridge");
    return;
  }
  if (caller.window_label.empty()) {
    responder.reject("Command " + name + " refused: the calling web view belongs to no known window");
    return;
  }
  // Plugin commands from foreign pages fall to the grant check, whose grants are all for local pages.
  if (!caller.local && !name.starts_with("plugin:")) {
    responder.reject("Command " + name + " refused: the calling page was not served by this program");
    return;
  }
  // Arguments default to an empty object, so a message with neither bytes nor args reaches the
  // command with {}.
  CommandMessage command{.name = name, .args = Json::object(), .caller = caller, .responder = std::move(responder)};
  // A bytes member wins over args. Entries that are not unsigned integers up to 255 are dropped
  // rather than refused, so [1, 300, "x", 2] gives the bytes 1 and 2. A bytes member that is not
  // an array gives an empty payload.
  if (message.contains("bytes")) {
    RawPayload bytes;
    if (message["bytes"].is_array()) {
      for (const auto& byte : message["bytes"]) {
        if (byte.is_number_unsigned() && byte.get<unsigned>() <= 255) bytes.push_back(byte.get<std::uint8_t>());
      }
    }
    command.args = std::move(bytes);
  } else if (auto args = message.find("args"); args != message.end()) {
    command.args = std::move(*args);  // a large argument is handed on, not copied
  }
  route(std::move(command));
}

void Shell::route(CommandMessage message) {
  // The responder and name are copied first because route_checked renames the message for plugin
  // commands. The catch blocks still need the original name and a responder to answer with.
  const Responder responder = message.responder;
  const std::string name = message.name;
  try {
    route_checked(message);
  } catch (const std::exception& error) {
    // A failure no command foresaw (a stream, a JSON conversion, memory) answers the page like any other
    // failure, and the window goes on; a command that had already answered keeps its answer.
    responder.reject("Command " + name + " failed: " + error.what());
  } catch (...) {
    responder.reject("Command " + name + " failed");
  }
}

void Shell::route_checked(CommandMessage& message) {
  const Responder responder = message.responder;
  const auto plugin_name = split_plugin_command(message.name);
  // Commands without the plugin: prefix go straight to the command handler. The builder's default
  // handler answers false, which gives "not found".
  if (!message.name.starts_with("plugin:")) {
    const std::string name = message.name;
    if (!handler_(message)) responder.reject("Command " + name + " not found");
    return;
  }
  // The grant check sees the full prefixed name and the caller's view before any plugin is looked
  // up. So a refused call learns nothing of which plugins exist.
  const auto grant = check_grant(message.name, message.caller.view());
  if (!grant) {
    responder.reject(grant.error().message);
    return;
  }
  // Module and command are copied into owned strings before message.name is reassigned below.
  const std::string module(plugin_name->module);
  const std::string command(plugin_name->command);
  Plugin* plugin = find_plugin(module);
  if (plugin == nullptr) {
    responder.reject("plugin " + module + " not found");
    return;
  }
  message.name = command;  // a plugin reads its arguments under its own command's name
  // A plugin that does not know the command answers false, and the page is told "not found" under
  // the short command name.
  if (!plugin->handle(message, command, global_scope(module))) {
    responder.reject("Command " + command + " not found");
  }
}

// Plugins are set up in plugins_ order, built-ins first. The error names the plugin that failed,
// and the plugins after it are not set up.
Status Shell::setup_plugins() {
  for (const auto& plugin : plugins_) {
    if (auto status = plugin->setup(); !status) {
      return Error{"plugin " + std::string(plugin->name()) + ": " + status.error().message};
    }
  }
  return success();
}

void Shell::page_started(std::string_view webview_label) {
  // Broadcast to every plugin in plugin order.
  for (const auto& plugin : plugins_) plugin->page_started(webview_label);
}

void Shell::menu_chosen(std::string_view webview_label, ResourceId rid) {
  // Every plugin gets every menu choice with its resource id; the shell does not look up which
  // plugin made the menu.
  for (const auto& plugin : plugins_) plugin->menu_chosen(webview_label, rid);
}

NavigationDecision Shell::decide_navigation(const NavigationRequest& request) const {
  const std::string_view url = request.url;
  if (!request.new_window) {
    if (is_app_url(url)) return NavigationDecision::allow;
    // The program embeds no foreign pages. A navigation the platform cannot place is held to a frame's rule
    // unless it follows a link: a script-made frame loads its source without any link.
    const bool top_frame = request.main_frame.value_or(request.link_activated);
    if (!top_frame) {
      // A frame's empty or inline document takes the page's own origin and loads nothing.
      const bool inline_document = url == "about:blank" || url == "about:srcdoc";
      return inline_document && !request.main_frame.value_or(false) ? NavigationDecision::allow
                                                                    : NavigationDecision::block;
    }
  }
  // The system's handlers and the downloads folder act only for what the user started.
  if (!request.user_gesture) return NavigationDecision::block;
  // data: addresses are saved as downloads. A blob: address is saved only when the path parse_url
  // gives for it is itself an app address. Anything else opens outside or is blocked.
  const auto parsed = parse_url(url);
  if (parsed && parsed.value().scheme == "data") return NavigationDecision::download;
  if (parsed && parsed.value().scheme == "blob" && is_app_url(parsed.value().path)) return NavigationDecision::download;
  return check_openable_url(url).ok() ? NavigationDecision::open_outside : NavigationDecision::block;
}

void Shell::open_outside(std::string_view url) {
  // The cast yields nullptr when no plugin has the opener's name or that plugin is not a
  // LinkOpener; either way the address is dropped without a word.
  auto* opener = dynamic_cast<LinkOpener*>(find_plugin(kOpenerPluginName));
  if (opener == nullptr) return;
  opener->open_url(url, std::nullopt, global_scope(kOpenerPluginName), [](std::string) {
    // The web view stays where it was whatever the system answers; there is no one to tell.
  });
}

std::string safe_download_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL are removed; bytes from 0x80 up are kept, so UTF-8 names pass
    // through.
    if (byte < 0x20 || byte == 0x7f) continue;
    name.push_back(c);
  }
  const auto first = name.find_first_not_of(". ");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  // The cap is in bytes. Trace: 199 ASCII bytes then a three-byte character. The cut leaves its
  // lead byte at index 199, so start stays 200; the lead needs 3 bytes but 1 remains, so the name
  // is cut to 199. Had the lead been at 198, start backs up to 199 and the name is cut to 198.
  if (name.size() > 200) {
    name.resize(200);
    // Never leave half a UTF-8 character at the cut.
    std::size_t start = name.size();
    while (start > 0 && (static_cast<unsigned char>(name[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      const auto lead = static_cast<unsigned char>(name[start - 1]);
      const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (name.size() - (start - 1) < length) name.resize(start - 1);
    }
  }
  // An empty result, as from "..." or a name made only of control characters, becomes "download".
  return name.empty() ? "download" : name;
}

// A failing random source is passed on as the error, so no builder holds an unfilled key.
Result<AppBuilder> AppBuilder::with_defaults() {
  auto key = random_command_key();
  if (!key) return key.error();
  return AppBuilder(key.value());
}

AppBuilder& AppBuilder::plugin(std::function<std::unique_ptr<Plugin>(Backend&)> make) {
  plugin_makers_.push_back(std::move(make));
  return *this;
}

AppBuilder& AppBuilder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

// Rvalue-qualified, so the builder is used up: its makers and handler are moved out. Makers run in
// the order plugin was called, each given the backend. init must create the loop before plugin
// setup, and run starts only after every plugin is set up. The Shell lives in this frame until run
// returns.
Result<int> AppBuilder::build_and_run(ApplicationContext context, Backend& backend) && {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (auto& make : plugin_makers_) plugins.push_back(make(backend));
  Shell shell(key_, std::move(plugins), std::move(handler_), std::move(context), backend);
  if (auto status = backend.init(shell); !status) {
    return Error{"An error occurred while running the application: " + status.error().message};
  }
  if (auto status = shell.setup_plugins(); !status) {
    return Error{"An error occurred while running the application: " + status.error().message};
  }
  auto code = backend.run(shell);
  if (!code) return Error{"Failed to setup app: " + code.error().message};
  return code.value();
}

}  // namespace qv

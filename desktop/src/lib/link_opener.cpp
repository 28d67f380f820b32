#include "link_opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "configuration.hpp"

namespace qv {
namespace {

// Runs once per document: plain clicks on target="_blank" links, and Ctrl/Shift clicks on any link, with a web,
// mail or phone address open outside; everything else is left to the web view.
constexpr std::string_view kClickScript = R"JS((function () {
  'use strict';
  var host = window.__QV_HOST__;
  if (!host) return;
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof Element && node.tagName.toUpperCase() === 'A') { anchor = node; break; }
    }
    if (!anchor || !anchor.href) return;
    var target = anchor.getAttribute('target');
    if (target === null) {
      var base = anchor.ownerDocument.querySelector('base[target]');
      target = base ? base.getAttribute('target') : null;
    }
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(anchor.href); } catch (e) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) === -1) return;
    event.preventDefault();
    host.invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();
)JS";

// The page's promise resolves with null when the system took the request, and rejects with its error otherwise.
std::function<void(std::string)> settle_with_null(Responder responder) {
  return [responder](std::string error) {
    if (error.empty()) {
      responder.reply(nullptr);
    } else {
      responder.reject(std::move(error));
    }
  };
}

constexpr std::array<std::string_view, 4> kOpenableSchemes{"http", "https", "mailto", "tel"};

// Mail programs attach the file a mailto address names in these parameters: a page could send the user's files.
constexpr std::array<std::string_view, 2> kAttachmentParameters{"attach", "attachment"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One level of percent escapes decoded; a "%" that starts no escape stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// What a mail program may drop from a parameter name or take as its end: blanks, "+" (a blank in a form's
// encoding) and control characters (a NUL ends the name for a program written in C, a line break for one that
// reads lines).
bool breaks_a_name(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f || c == '+';
}

// Whether a parameter name could read as an attachment's to some mail program: percent escapes decoded, any
// case, and the characters that break a name either dropped or taken as where the name starts or ends, so
// "%00attach", "attach%0A", "att ach" and "x%0Aattachment" all count.
bool attachment_name(std::string_view raw) {
  const std::string name = percent_decoded(raw);
  std::vector<std::string> pieces;  // the runs between the breaking characters, lower case
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (breaks_a_name(name[i])) continue;
    if (i == 0 || breaks_a_name(name[i - 1])) pieces.emplace_back();
    pieces.back().push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
  }
  std::size_t longest = 0;
  for (auto refused : kAttachmentParameters) longest = std::max(longest, refused.size());
  for (std::size_t first = 0; first < pieces.size(); ++first) {
    std::string joined;
    for (std::size_t last = first; last < pieces.size() && joined.size() < longest; ++last) {
      joined += pieces[last];
      for (auto refused : kAttachmentParameters) {
        if (joined == refused) return true;
      }
    }
  }
  return false;
}

// Where a mail program may see a parameter begin: after "&" or ";", and after "#" or another "?" for one that
// reads the fragment as part of the query (or ignores "#" altogether) or takes the query from the last "?".
constexpr std::string_view kParameterStarts = "&;#?";

// The query is everything after the first "?", the fragment included.
bool query_names_an_attachment(std::string_view mail_address) {
  const auto question = mail_address.find('?');
  if (question == std::string_view::npos) return false;
  std::string_view query = mail_address.substr(question + 1);
  while (true) {
    const auto end = query.find_first_of(kParameterStarts);
    const std::string_view parameter = query.substr(0, end);
    if (attachment_name(parameter.substr(0, parameter.find('=')))) return true;
    if (end == std::string_view::npos) return false;
    query.remove_prefix(end + 1);
  }
}

// No mail address needs more levels of percent-encoding than this.
constexpr int kMaxEncodingLevels = 8;

// Mail programs may decode the whole address before they split off its parameters, some of them more than
// once: "a@b.example%3Fattach=…" then names an attachment as plainly as "a@b.example?attach=…". So every level
// of decoding is checked, and an address still encoded after the last level one is refused as unreadable.
bool names_an_attachment(std::string_view mail_address) {
  std::string level(mail_address);
  for (int depth = 0; depth <= kMaxEncodingLevels; ++depth) {
    if (query_names_an_attachment(level)) return true;
    std::string decoded = percent_decoded(level);
    if (decoded == level) return false;
    level = std::move(decoded);
  }
  return true;
}

}  // namespace

std::string_view LinkOpener::page_script() const { return kClickScript; }

Status check_openable_url(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return parsed.error();
  const auto& address = parsed.value();
  bool known = false;
  for (auto scheme : kOpenableSchemes) known = known || address.scheme == scheme;
  if (!known) return Error{"scheme " + address.scheme + " is not opened"};
  const bool web = address.scheme == "http" || address.scheme == "https";
  if (web && (!address.has_authority || address.host.empty())) return Error{"web address without a host"};
  if (!web && (address.has_authority || address.path.empty())) return Error{"malformed " + address.scheme + " address"};
  if (address.scheme == "mailto" && names_an_attachment(address.path)) return Error{"mail with an attachment"};
  return success();
}

void LinkOpener::open_url(std::string_view url, const std::optional<std::string>& program,
                          const std::optional<UrlScope>& scope, std::function<void(std::string error)> done) {
  std::string refusal = "Not allowed to open url " + std::string(url);
  // A page never chooses the program that runs: a call naming one is refused outright.
  if (program) {
    done(refusal + " with " + *program);
    return;
  }
  if (!scope || !scope_allows(*scope, url) || !check_openable_url(url).ok()) {
    done(refusal);
    return;
  }
  launcher_->launch(url, std::move(done));
}

void LinkOpener::reveal_item_in_dir(std::string_view path, std::function<void(std::string error)> done) {
  const std::filesystem::path item(path);
  std::error_code error;
  if (!item.is_absolute()) {
    done("not an absolute path: " + std::string(path));
    return;
  }
  if (!std::filesystem::exists(item, error)) {
    done("no such file or folder: " + std::string(path));
    return;
  }
  launcher_->reveal(path, std::move(done));
}

bool LinkOpener::handle(CommandMessage& message, std::string_view command, const std::optional<UrlScope>& scope) {
  if (command == "open_url") {
    auto url = string_argument(message, "url");
    if (!url) {
      message.responder.reject(url.error().message);
      return true;
    }
    auto program = optional_string_argument(message, "with");
    if (!program) {
      message.responder.reject(program.error().message);
      return true;
    }
    open_url(url.value(), program.value(), scope, settle_with_null(message.responder));
    return true;
  }
  if (command == "reveal_item_in_dir") {
    auto path = string_argument(message, "path");
    if (!path) {
      message.responder.reject(path.error().message);
      return true;
    }
    reveal_item_in_dir(path.value(), settle_with_null(message.responder));
    return true;
  }
  if (command == "open_path") {
    // Never granted: opening local files with a page-chosen program is no part of this program.
    message.responder.reject("open_path is not supported by this host");
    return true;
  }
  return false;
}

}  // namespace qv

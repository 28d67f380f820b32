/*
 * Matches commands and addresses against the permission data: glob and scope matching, the allow
 * and deny entries a manifest yields, and the grant check. check_grant splits a
 * "plugin:<module>|<command>" name and binary-searches the sorted grant table for it. It then
 * walks the grants of that name and admits the caller when both the context and a window or
 * webview label pattern fit.
 */
#include "grants.hpp"

namespace qv {

namespace {

// Whole-text wildcard match with backtracking to the last "*"; "?" is a wildcard only where asked for.
bool wildcard_match(std::string_view pattern, std::string_view text, bool question_mark_wildcard) {
  // star keeps the last "*" seen and resume the text position from which it absorbs; a mismatch
  // lets that "*" take one more character. Pattern "a*c" on "abc": "*" sets star 1 and resume 1,
  // "c" fails on "b", so t becomes 2 and "c" then matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    const bool single = p < pattern.size() && pattern[p] != '*' &&
                        (pattern[p] == text[t] || (question_mark_wildcard && pattern[p] == '?'));
    if (single) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, so "ab*" matches "ab".
  return p == pattern.size();
}

// Only "*" is a wildcard in a scope: a "?" in an address must match itself.
bool star_match(std::string_view pattern, std::string_view text) { return wildcard_match(pattern, text, false); }

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return wildcard_match(pattern, text, true); }

// A matching deny pattern refuses even when an allow pattern also matches; an empty allow list
// refuses every text.
bool scope_allows(const UrlScope& scope, std::string_view text) {
  for (auto pattern : scope.deny) {
    if (star_match(pattern, text)) return false;
  }
  for (auto pattern : scope.allow) {
    if (star_match(pattern, text)) return true;
  }
  return false;
}

std::vector<PermissionEntry> permission_entries(const ModuleManifest& manifest) {
  std::vector<PermissionEntry> entries;
  for (auto command : manifest.commands) {
    std::string dashed(command);
    // For example, "set_title" yields the entries "allow-set-title" and "deny-set-title".
    for (auto& c : dashed) c = c == '_' ? '-' : c;
    entries.push_back(PermissionEntry{.identifier = "allow-" + dashed, .allowed = {command}, .denied = {}});
    entries.push_back(PermissionEntry{.identifier = "deny-" + dashed, .allowed = {}, .denied = {command}});
  }
  if (manifest.has_default_urls_entry) {
    entries.push_back(
        PermissionEntry{.identifier = "allow-default-urls", .allowed = {}, .denied = {}, .scope = kOpenerScope});
  }
  return entries;
}

std::optional<PermissionEntry> find_permission(const ModuleManifest& manifest, std::string_view identifier) {
  for (auto& entry : permission_entries(manifest)) {
    if (entry.identifier == identifier) return std::move(entry);
  }
  return std::nullopt;
}

std::optional<UrlScope> global_scope(std::string_view module) {
  if (module == "opener") return kOpenerScope;
  return std::nullopt;
}

std::optional<PluginCommandName> split_plugin_command(std::string_view full_name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!full_name.starts_with(kPrefix)) return std::nullopt;
  const auto rest = full_name.substr(kPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // Splits at the first "|": "plugin:window|title" gives module "window" and command "title";
  // empty parts are kept.
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

Result<const CommandGrant*> check_grant(std::string_view full_name, const Caller& caller) {
  const Error refusal{"Command " + std::string(full_name) + " not allowed by ACL"};
  const auto name = split_plugin_command(full_name);
  if (!name) return refusal;
  // Finds the first grant not less than the wanted name, under the same order the table was sorted
  // by.
  auto found = std::lower_bound(
      kGrantTable.begin(), kGrantTable.end(), *name, [](const CommandGrant& grant, const PluginCommandName& wanted) {
        return detail::full_name_less(grant, CommandGrant{.module = wanted.module, .command = wanted.command});
      });
  for (; found != kGrantTable.end() && found->module == name->module && found->command == name->command; ++found) {
    // Local grants need a local caller; remote ones need a non-local caller whose URL fits the
    // grant's pattern.
    const bool context_matches = found->context == GrantContext::local
                                     ? caller.local
                                     : !caller.local && glob_match(found->remote_url_pattern, caller.url);
    if (!context_matches) continue;
    bool label_matches = false;
    // Any webview or window pattern that matches admits the call; a grant with no patterns admits
    // none.
    for (auto pattern : found->webview_patterns)
      label_matches = label_matches || glob_match(pattern, caller.webview_label);
    for (auto pattern : found->window_patterns)
      label_matches = label_matches || glob_match(pattern, caller.window_label);
    if (label_matches) return &*found;
  }
  return refusal;
}

}  // namespace qv

/*
 * Checks the permission data compiled into grants.hpp: the module manifests, their allow and deny
 * entries, and the table of commands granted to the main window. One test rebuilds that table at
 * run time from the default sets of the core and opener manifests and compares the two. Further
 * tests run check_grant against fixed command names and callers, check the opener module's URL
 * scope, and pin down glob_match and scope_allows.
 */
#include "grants.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "case_name.hpp"

namespace qv {
namespace {

// Builds the name that check_grant takes: module window with command title gives
// plugin:window|title.
std::string full_name(const CommandGrant& grant) {
  return "plugin:" + std::string(grant.module) + "|" + std::string(grant.command);
}

// The caller that every granted entry should admit. The three callers in
// AnotherWindowOrAForeignPageGetsNoPluginCommand each change some of these fields.
const Caller kMainPage{"main", "main", true, "quorvex://localhost/index.html"};

TEST(Manifests, ElevenManifestsWithTheirEntryCounts) {
  const std::vector<std::pair<std::string_view, std::size_t>> expected{
      {"core", 0},          {"core:app", 32},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 158}, {"opener", 7}};
  // Entries are compared by position, so manifest order is fixed as well as the count. The core
  // manifest itself has no entries.
  ASSERT_EQ(kManifests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kManifests[i].key, expected[i].first);
    EXPECT_EQ(manifest_entry_count(kManifests[i]), expected[i].second) << expected[i].first;
    const auto entries = permission_entries(kManifests[i]);
    EXPECT_EQ(entries.size(), expected[i].second) << expected[i].first;
    std::set<std::string> identifiers;
    for (const auto& entry : entries) identifiers.insert(entry.identifier);
    // Identifiers are collected into a set, so any duplicate within a manifest makes the set
    // smaller than the entry list.
    EXPECT_EQ(identifiers.size(), entries.size()) << expected[i].first << ": identifiers are unique";
  }
  // core's default set names the nine other core manifests by their default permission, and the
  // grant-table test walks it.
  EXPECT_EQ(std::vector<std::string_view>(kManifests[0].default_set.begin(), kManifests[0].default_set.end()),
            (std::vector<std::string_view>{"core:path:default", "core:event:default", "core:window:default",
                                           "core:webview:default", "core:app:default", "core:image:default",
                                           "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(Manifests, EachCommandHasAnAllowAndADenyEntry) {
  const auto* window = find_manifest("core:window");
  ASSERT_NE(window, nullptr);
  const auto allow = find_permission(*window, "allow-set-title");
  ASSERT_TRUE(allow);
  EXPECT_EQ(allow->allowed, std::vector<std::string_view>{"set_title"});
  EXPECT_TRUE(allow->denied.empty());
  const auto deny = find_permission(*window, "deny-internal-toggle-maximize");
  ASSERT_TRUE(deny);
  EXPECT_TRUE(deny->allowed.empty());
  EXPECT_EQ(deny->denied, std::vector<std::string_view>{"internal_toggle_maximize"});
  // No underscore-to-hyphen normalisation is done, so the lookup needs the identifier exactly.
  EXPECT_FALSE(find_permission(*window, "allow-set_title")) << "identifiers use \"-\" only";
  const auto urls = find_permission(*find_manifest("opener"), "allow-default-urls");
  ASSERT_TRUE(urls);
  // This opener entry grants only through its URL scope, with no command in either list.
  EXPECT_TRUE(urls->allowed.empty() && urls->denied.empty());
  EXPECT_EQ(std::vector<std::string_view>(urls->scope.allow.begin(), urls->scope.allow.end()),
            (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(urls->scope.deny.empty());
}

// The table compiled in must be exactly what the default sets give when each of their permissions is looked up
// in its manifest, walked here at run time by other code than the compile-time resolution.
TEST(GrantTable, IsWhatTheDefaultSetsOfCoreAndOpenerGrant) {
  std::set<std::string> granted;
  auto grant = [&](const ModuleManifest& manifest) {
    for (auto permission : manifest.default_set) {
      const auto entry = find_permission(manifest, permission);
      // Inside the lambda, ASSERT returns only from the lambda. A missing permission fails the
      // test, but the remaining sets are still walked.
      ASSERT_TRUE(entry) << manifest.key << " " << permission;
      // Default permissions are expected only to allow, never to deny.
      EXPECT_TRUE(entry->denied.empty()) << permission;
      for (auto command : entry->allowed)
        granted.insert("plugin:" + std::string(manifest.module) + "|" + std::string(command));
    }
  };
  for (auto set : find_manifest("core")->default_set) {
    // Drops the last eight characters, the ":default" suffix, so core:window:default gives
    // core:window.
    const std::string key(set.substr(0, set.size() - std::string_view(":default").size()));
    const auto* manifest = find_manifest(key);
    ASSERT_NE(manifest, nullptr) << set;
    grant(*manifest);
  }
  // opener is not in core's default set, so its own default set is walked separately.
  grant(*find_manifest("opener"));
  std::set<std::string> table;
  for (const auto& entry : kGrantTable) table.insert(full_name(entry));
  // Both sides are sets, so this compares membership only. The next test checks order.
  EXPECT_EQ(granted, table);
  // Collects, per module, the manifest commands that no default permission grants, in manifest
  // order.
  std::map<std::string, std::vector<std::string_view>> not_granted;
  for (const auto& manifest : kManifests) {
    for (auto command : manifest.commands) {
      if (!granted.count("plugin:" + std::string(manifest.module) + "|" + std::string(command))) {
        not_granted[std::string(manifest.module)].push_back(command);
      }
    }
  }
  EXPECT_EQ(not_granted["app"], (std::vector<std::string_view>{"app_hide", "app_show", "default_window_icon", "exit",
                                                               "fetch_data_store_identifiers", "remove_data_store",
                                                               "set_app_theme", "set_dock_visibility"}));
  EXPECT_EQ(not_granted["webview"].size(), 14u);
  EXPECT_EQ(not_granted["window"].size(), 51u);
  EXPECT_EQ(not_granted["opener"], std::vector<std::string_view>{"open_path"});
  // The operator[] lookups above insert their four keys even when empty. A size of 4 therefore
  // means no other module has an ungranted command.
  EXPECT_EQ(not_granted.size(), 4u) << "every command of the other modules is granted";
}

TEST(GrantTable, HoldsTheNinetyFourCommandsInByteOrder) {
  // 94 is the sum of the per-module counts checked at the end: 8+4+5+22+2+8+1+12+4+28.
  ASSERT_EQ(kGrantTable.size(), 94u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < kGrantTable.size(); ++i) {
    names.insert(full_name(kGrantTable[i]));
    if (i > 0) {
      // Strictly increasing full names fix the byte order and also rule out duplicates.
      EXPECT_LT(full_name(kGrantTable[i - 1]), full_name(kGrantTable[i]));
    }
    // Every entry is unscoped, limited to the window pattern main, has no webview patterns and has
    // a local context.
    EXPECT_FALSE(kGrantTable[i].scope_id);
    ASSERT_EQ(kGrantTable[i].window_patterns.size(), 1u);
    EXPECT_EQ(kGrantTable[i].window_patterns[0], "main");
    EXPECT_TRUE(kGrantTable[i].webview_patterns.empty());
    EXPECT_EQ(kGrantTable[i].context, GrantContext::local);
  }
  EXPECT_EQ(names.size(), 94u) << "one entry per command";
  std::map<std::string, int> per_module;
  for (const auto& grant : kGrantTable) ++per_module[std::string(grant.module)];
  EXPECT_EQ(per_module, (std::map<std::string, int>{{"app", 8},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 28}}));
}

struct GrantCase {
  const char* command;
  bool allowed;
};

class MainWindowGrants : public ::testing::TestWithParam<GrantCase> {};

TEST_P(MainWindowGrants, AreCheckedAgainstTheTable) {
  const auto result = check_grant(GetParam().command, kMainPage);
  EXPECT_EQ(result.ok(), GetParam().allowed) << GetParam().command;
  if (!result) {
    // A refusal names the command exactly as given, so the full message text is part of the
    // checked behaviour.
    EXPECT_EQ(result.error().message, "Command " + std::string(GetParam().command) + " not allowed by ACL");
  }
}

// Matching is exact: a different case, a trailing space, a missing command part, an unknown module
// and a bare command name are all refused. window|title is granted while set_title is not.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowGrants,
    ::testing::Values(GrantCase{"plugin:window|title", true}, GrantCase{"plugin:window|set_title", false},
                      GrantCase{"plugin:window|internal_toggle_maximize", true},
                      GrantCase{"plugin:window|toggle_maximize", false}, GrantCase{"plugin:window|minimize", false},
                      GrantCase{"plugin:window|close", false}, GrantCase{"plugin:window|set_size", false},
                      GrantCase{"plugin:opener|open_url", true}, GrantCase{"plugin:opener|open_path", false},
                      GrantCase{"plugin:opener|reveal_item_in_dir", true}, GrantCase{"plugin:app|version", true},
                      GrantCase{"plugin:app|shell_version", true}, GrantCase{"plugin:app|exit", false},
                      GrantCase{"plugin:app|app_hide", false},
                      GrantCase{"plugin:webview|internal_toggle_devtools", true},
                      GrantCase{"plugin:webview|print", false}, GrantCase{"plugin:tray|new", true},
                      GrantCase{"plugin:menu|set_icon", true}, GrantCase{"plugin:resources|close", true},
                      GrantCase{"plugin:shell|execute", false}, GrantCase{"plugin:opener|Open_url", false},
                      GrantCase{"plugin:opener|open_url ", false}, GrantCase{"plugin:opener", false},
                      GrantCase{"greet", false}),
    [](const auto& info) { return testing::case_name(info.index, info.param.command); });

TEST(Grants, AnotherWindowOrAForeignPageGetsNoPluginCommand) {
  for (const auto& grant : kGrantTable) {
    const std::string name = full_name(grant);
    // Each granted command is refused for another window label, and for the main label when the
    // boolean field is false and the address is foreign. It is also refused for mainx, so the main
    // pattern is not a prefix match.
    EXPECT_FALSE(check_grant(name, Caller{"second", "second", true, "quorvex://localhost/"})) << name;
    EXPECT_FALSE(check_grant(name, Caller{"main", "main", false, "https://example.com/"})) << name;
    EXPECT_FALSE(check_grant(name, Caller{"mainx", "mainx", true, ""})) << name;
  }
}

struct ScopeCase {
  const char* url;
  bool allowed;
};

class OpenerScope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(OpenerScope, AdmitsOnlyWebMailAndPhoneAddresses) {
  const auto scope = global_scope("opener");
  ASSERT_TRUE(scope);
  EXPECT_EQ(scope_allows(*scope, GetParam().url), GetParam().allowed) << GetParam().url;
}

// Matching is case-sensitive and covers the whole text: upper-case HTTPS and a leading space are
// refused. So are schemes outside the allow list, such as ftp, file and javascript.
INSTANTIATE_TEST_SUITE_P(Table, OpenerScope,
                         ::testing::Values(ScopeCase{"https://quorvex.example/", true},
                                           ScopeCase{"http://127.0.0.1:8787/x?y=1", true},
                                           ScopeCase{"mailto:support@quorvex.example", true},
                                           ScopeCase{"tel:+441234567", true}, ScopeCase{"ftp://host/file", false},
                                           ScopeCase{"file:///etc/passwd", false}, ScopeCase{"HTTPS://X/", false},
                                           ScopeCase{"javascript:alert(1)", false}, ScopeCase{"", false},
                                           ScopeCase{" https://x/", false}),
                         [](const auto& info) { return testing::case_name(info.index, info.param.url); });

TEST(Glob, WholeTextMatching) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_FALSE(glob_match("main", "xmain"));
  EXPECT_TRUE(glob_match("ma*", "main"));
  // "*" matches the empty text, while an empty pattern does not match main.
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("m?in", "main"));
  EXPECT_FALSE(glob_match("", "main"));
  EXPECT_FALSE(global_scope("window"));
  constexpr std::string_view kQuestion[] = {"https://a?c/*"};
  // glob_match treats "?" as one character, but scope_allows takes it literally, so only the URL
  // containing a real "?" matches.
  EXPECT_FALSE(scope_allows(UrlScope{kQuestion, {}}, "https://abc/x")) << "in a scope only \"*\" is a wildcard";
  EXPECT_TRUE(scope_allows(UrlScope{kQuestion, {}}, "https://a?c/x"));
}

}  // namespace
}  // namespace qv

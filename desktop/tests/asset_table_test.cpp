/*
 * Tests the asset layer from the hash that places keys in slots up to a full HTTP-style answer.
 * AssetProvider lookup and Brotli decoding are checked first, then serve_asset's path cleaning,
 * its fallback to the page and its content types, and then the script hashes. Each test builds its
 * own AssetProvider over a table that a function returns, so no state carries from one test to the
 * next. The EveryTable suite runs the same checks on the fixture table and on the embedded table.
 * sha256_source_hash recomputes each script's hash with GLib, so script_hashes is checked against
 * a separate digest.
 */
#include "asset_table.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "asset_origin.hpp"
#include "case_name.hpp"
#include "content_type.hpp"

namespace qv {

// The small table that most tests here read; the size check in FindsEveryStoredKeyAndOnlyThose
// fixes it at four entries.
const AssetTable& fixture_assets();

namespace {

// Copies the bytes one for one into chars, with no decoding, so searches and failure messages can
// treat a body as text.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// perfect_hash_slot takes a seed, the displacement pairs, the slot count and a key, and gives an
// optional-like slot index.
TEST(HashScheme, ReproducesTheReferenceTableSlots) {
  // The reference build's table: key, two displacement pairs, seven slots.
  constexpr Displacement kPairs[] = {{0, 0}, {0, 6}};
  // The five expected slots are distinct and all below 7, so no two keys share a slot, which an
  // exact lookup through this hash needs.
  const std::vector<std::pair<std::string_view, std::size_t>> slots{{"/assets/index-Dc2tANi_.css", 0},
                                                                    {"/index.html", 2},
                                                                    {"/assets/dist-js-DBAF1h-L.js", 3},
                                                                    {"/assets/index-Ds--dbzp.js", 5},
                                                                    {"/logo.svg", 6}};
  for (const auto& [key, slot] : slots) {
    EXPECT_EQ(perfect_hash_slot(0xE207DE9EB6020399ULL, kPairs, 7, key), slot) << key;
  }
  // With an empty pair list the function finds nothing at all, even for a key that has a slot when
  // pairs are given.
  EXPECT_FALSE(perfect_hash_slot(0xE207DE9EB6020399ULL, {}, 7, "/index.html")) << "no pairs: nothing is found";
}

// Lookup is an exact, case-sensitive comparison of whole keys. Cleaning a request into a key is
// left to serve_asset, so get_asset itself accepts no near miss.
TEST(AssetProvider, FindsEveryStoredKeyAndOnlyThose) {
  const AssetProvider provider(fixture_assets());
  ASSERT_EQ(provider.entries().size(), 4u);
  for (const auto& entry : provider.entries()) EXPECT_TRUE(provider.get_asset(entry.key)) << entry.key;
  // Each near miss differs from a stored key by one change: a letter dropped or added, no leading
  // slash, an extra trailing slash, capitals, the bare root, or nothing at all.
  for (const char* key : {"/index.htm", "/index.html5", "/logo.svgz", "/logo.sv", "index.html", "/", "",
                          "/assets/app.js/", "/ASSETS/app.js"}) {
    EXPECT_FALSE(provider.get_asset(key)) << key;
  }
}

// Two calls give equal bytes at different addresses. Overwriting the first result leaves later
// answers unchanged, so each call decompresses into a buffer that the caller alone owns.
TEST(AssetProvider, DecompressesAFreshBufferEachTime) {
  const AssetProvider provider(fixture_assets());
  auto first = provider.get_asset("/assets/app.js");
  auto second = provider.get_asset("/assets/app.js");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
  first->assign(first->size(), 'x');  // the caller owns its buffer: spoiling it changes no later answer
  EXPECT_EQ(*provider.get_asset("/assets/app.js"), *second);
  // Equal buffers could still both be wrong, so this also checks that the decoded script holds
  // text that the fixture is known to contain.
  EXPECT_NE(text(*second).find("getContext('2d')"), std::string::npos);
}

// The whole stored stream of the first entry decodes. Half of it, an empty span, the stream with
// one extra zero byte, and 64 bytes of 0xff each give nothing, so the stream must end exactly
// where the input ends.
TEST(Brotli, CorruptOrTruncatedStreamsGiveNothing) {
  const AssetProvider provider(fixture_assets());
  const auto& entry = provider.entries()[0];
  EXPECT_TRUE(brotli_decompress(entry.stored));
  EXPECT_FALSE(brotli_decompress(entry.stored.first(entry.stored.size() / 2)));
  EXPECT_FALSE(brotli_decompress({}));
  std::vector<std::uint8_t> trailing(entry.stored.begin(), entry.stored.end());
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing));
  const std::vector<std::uint8_t> garbage(64, 0xff);
  EXPECT_FALSE(brotli_decompress(garbage));
}

// One request, the stored key whose decoded bytes must form the body, and the type expected for
// it.
struct ServeCase {
  const char* path;
  const char* served_key;
  const char* content_type;
};

class Serving : public ::testing::TestWithParam<ServeCase> {};

// Every case, even one for a path with no asset, answers 200. A fallback serves the page itself
// rather than an error.
TEST_P(Serving, FollowsTheFallbacks) {
  const AssetProvider provider(fixture_assets());
  const auto response = serve_asset(provider, GetParam().path);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, *provider.get_asset(GetParam().served_key)) << GetParam().path;
  EXPECT_EQ(response.content_type, GetParam().content_type) << GetParam().path;
}

// The root and the empty path get the page. A trailing slash, percent escapes, doubled slashes,
// "." segments and backslashes are folded to the stored key. Paths with no stored asset, including
// "/../index.html" and bytes that are not UTF-8, fall back to the page.
INSTANTIATE_TEST_SUITE_P(Table, Serving,
                         ::testing::Values(ServeCase{"/", "/index.html", "text/html"},
                                           ServeCase{"", "/index.html", "text/html"},
                                           ServeCase{"/index.html", "/index.html", "text/html"},
                                           ServeCase{"/assets/app.js", "/assets/app.js", "text/javascript"},
                                           ServeCase{"/assets/app.js/", "/assets/app.js", "text/javascript"},
                                           ServeCase{"/assets/%61pp.js", "/assets/app.js", "text/javascript"},
                                           ServeCase{"/assets//./app.js", "/assets/app.js", "text/javascript"},
                                           ServeCase{"/assets\\app.js", "/assets/app.js", "text/javascript"},
                                           ServeCase{"/assets/style.css", "/assets/style.css", "text/css"},
                                           ServeCase{"/logo.svg", "/logo.svg", "image/svg+xml"},
                                           ServeCase{"/index", "/index.html", "text/html"},
                                           ServeCase{"/about", "/index.html", "text/html"},
                                           ServeCase{"/trade/history", "/index.html", "text/html"},
                                           ServeCase{"/index.htm", "/index.html", "text/html"},
                                           ServeCase{"/../index.html", "/index.html", "text/html"},
                                           ServeCase{"/%FF%FE", "/index.html", "text/html"}),
                         [](const auto& info) { return testing::case_name(info.index, info.param.path); });

// With an empty table even the fallback page is missing. That case alone gives 500 as plain text,
// naming the path as request_path writes it, without its leading slash.
TEST(Serving, AnEmptyTableAnswers500WithThePath) {
  const AssetTable empty{};
  const AssetProvider provider(empty);
  const auto response = serve_asset(provider, "/about");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(text(response.body), "asset not found: about");
}

// request_path drops the leading slash, maps "/" to "index.html", decodes percent escapes, drops a
// trailing slash and writes a byte that is not UTF-8 as the replacement character EF BF BD.
// asset_key adds the slash and folds separators but keeps "..", so "/../index.html" reaches the
// page only through the missing-key fallback.
TEST(Serving, KeysAndPaths) {
  EXPECT_EQ(request_path("/"), "index.html");
  EXPECT_EQ(request_path("/a%20b/"), "a b");
  EXPECT_EQ(request_path("/%E2%82%AC"), "\xE2\x82\xAC");
  EXPECT_EQ(request_path("/%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(asset_key("a//b/./c\\d"), "/a/b/c/d");
  EXPECT_EQ(asset_key("../x"), "/../x");
}

struct TypeCase {
  const char* path;
  const char* bytes;
  const char* type;
};

class ContentTypes : public ::testing::TestWithParam<TypeCase> {};

// A known extension decides even against the bytes: PNG bytes named .svg give image/svg+xml. An
// unknown extension, or none, gives text/html in each case listed.
TEST_P(ContentTypes, FromSignatureThenExtension) {
  const std::string_view bytes = GetParam().bytes;
  // Views the literal's chars as bytes without copying; the literal outlives the call.
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(content_type_for(GetParam().path, span), GetParam().type) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Table, ContentTypes,
                         ::testing::Values(TypeCase{"index.html", "<!doctype html><html>", "text/html"},
                                           TypeCase{"about", "<!DOCTYPE html>", "text/html"},
                                           TypeCase{"assets/index.js", "const a=1;", "text/javascript"},
                                           TypeCase{"assets/chunk.mjs", "export{}", "text/javascript"},
                                           TypeCase{"assets/index.css", ":root{}", "text/css"},
                                           TypeCase{"logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
                                           TypeCase{"pic.png", "\x89PNG\r\n\x1a\n....", "image/png"},
                                           TypeCase{"pic.svg", "\x89PNG\r\n\x1a\n....", "image/svg+xml"},
                                           TypeCase{"data.json", "{\"a\":1}", "application/json"},
                                           TypeCase{"notes.txt", "hello", "text/plain"},
                                           TypeCase{"favicon.ico", "", "image/vnd.microsoft.icon"},
                                           TypeCase{"feed.xml", "<?xml version=\"1.0\"?>", "text/xml"},
                                           TypeCase{"file.weird", "plain words", "text/html"},
                                           TypeCase{"noextension", "plain words", "text/html"}),
                         [](const auto& info) { return testing::case_name(info.index, info.param.path); });

// Hashes the raw bytes with SHA-256 and base64-encodes the 32-byte digest into 44 characters, then
// wraps them as 'sha256-…'. That makes 8 + 44 + 1 = 53 characters, the length the script-hash test
// expects.
std::string sha256_source_hash(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t digest[32];
  // In and out: the buffer's capacity goes in, and the digest's length comes back for the encoder.
  gsize length = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), static_cast<gssize>(bytes.size()));
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  // g_base64_encode allocates its result, so it is freed with g_free once copied into the
  // std::string.
  gchar* base64 = g_base64_encode(digest, length);
  std::string text = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return text;
}

// The parameter pairs a test name with a function returning the table, so each table is fetched
// only inside the test that uses it.
class EveryTable : public ::testing::TestWithParam<std::pair<const char*, const AssetTable& (*)()>> {};

// Each script file has its hash, in key order, made from its uncompressed bytes.
TEST_P(EveryTable, ScriptHashesAreTheSha256OfEachScriptInKeyOrder) {
  const AssetProvider provider(GetParam().second());
  // Collects the .js and .mjs keys and sorts them byte-wise, since script_hashes must list its
  // hashes in that key order.
  std::vector<std::string_view> scripts;
  for (const auto& entry : provider.entries()) {
    if (entry.key.ends_with(".js") || entry.key.ends_with(".mjs")) scripts.push_back(entry.key);
  }
  std::sort(scripts.begin(), scripts.end());
  // The page's key is passed in; every hash must be of kind script and match a script found in the
  // table.
  const auto hashes = provider.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(hashes[i].kind, ScriptHashKind::script);
    EXPECT_EQ(hashes[i].text.size(), 53u);
    EXPECT_EQ(hashes[i].text, sha256_source_hash(*provider.get_asset(scripts[i]))) << scripts[i];
  }
}

// Brotli's first bits give the window: "1" then 5 in three bits is a 22-bit window.
TEST_P(EveryTable, EveryStreamUsesA22BitWindow) {
  const AssetProvider provider(GetParam().second());
  for (const auto& entry : provider.entries()) {
    // The check below reads the first byte, so an empty stream stops the test here. Only that
    // byte's low four bits are compared.
    ASSERT_FALSE(entry.stored.empty()) << entry.key;
    EXPECT_EQ(entry.stored[0] & 0x0F, 0x0B) << entry.key;
  }
}

// Each key, served as a request path, must come back as itself with status 200. The type is
// checked only for the four listed extensions; other keys pass on body and status alone.
TEST_P(EveryTable, ServesEveryEntryUnderItsOwnKeyWithItsType) {
  const AssetProvider provider(GetParam().second());
  for (const auto& entry : provider.entries()) {
    const auto response = serve_asset(provider, entry.key);
    EXPECT_EQ(response.status, 200) << entry.key;
    EXPECT_EQ(response.body, *provider.get_asset(entry.key)) << entry.key;
    const std::pair<std::string_view, std::string_view> kTypes[] = {
        {".js", "text/javascript"}, {".css", "text/css"}, {".svg", "image/svg+xml"}, {".html", "text/html"}};
    for (const auto& [extension, type] : kTypes) {
      if (entry.key.ends_with(extension)) {
        EXPECT_EQ(response.content_type, type) << entry.key;
      }
    }
  }
}

// Both tables go through every EveryTable test, and the cases are named by their first element,
// "fixture" and "embedded".
INSTANTIATE_TEST_SUITE_P(Builds, EveryTable,
                         ::testing::Values(std::make_pair("fixture", &fixture_assets),
                                           std::make_pair("embedded", &embedded_assets)),
                         [](const auto& info) { return std::string(info.param.first); });

// The embedded table must hold a page containing "<html". Each key must start with "/" and hold no
// backslash, the form asset_key produces, so serve_asset can reach every entry.
TEST(EmbeddedBuild, HasThePage) {
  const AssetProvider provider(embedded_assets());
  const auto page = provider.get_asset("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(text(*page).find("<html"), std::string::npos);
  for (const auto& entry : provider.entries()) {
    EXPECT_TRUE(entry.key.starts_with("/")) << entry.key;
    EXPECT_EQ(entry.key.find('\\'), std::string_view::npos) << entry.key;
  }
}

}  // namespace
}  // namespace qv

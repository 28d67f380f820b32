#pragma once
// Answers the web view's requests on the host's own origin from the embedded table, with the fallbacks
// that let any path of the single-page app land on the page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace qv {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The request path as the lookup sees it: one trailing "/" and one leading "/" dropped, percent-decoded,
// invalid UTF-8 replaced; empty becomes "index.html".
std::string request_path(std::string_view raw_path);
// "/" + the path's components joined with "/" ("\" separates too; "" and "." drop out).
std::string asset_key(std::string_view path);

AssetResponse serve_asset(const AssetProvider& provider, std::string_view raw_path);

}  // namespace qv

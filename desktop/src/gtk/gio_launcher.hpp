#pragma once
#include "link_opener.hpp"

namespace qv::gtk {

// Hands addresses to the desktop's default handler for their scheme (browser, mail program, dialer).
class GioLauncher final : public UrlLauncher {
 public:
  void launch(std::string_view url, std::function<void(std::string error)> done) override;
  // Through the desktop's file-manager service, which selects the item; without one, its folder is opened.
  void reveal(std::string_view path, std::function<void(std::string error)> done) override;
};

}  // namespace qv::gtk

#pragma once
// Objects the page made through the shell (images), held by number for the web view that made them until it
// closes them or loads a new document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "context.hpp"

namespace qv {

class ResourceTable {
 public:
  std::uint32_t add_image(std::string_view webview, IconPicture image);
  const IconPicture* image(std::string_view webview, std::uint32_t rid) const;
  bool close(std::string_view webview, std::uint32_t rid);
  void drop_view(std::string_view webview);
  std::size_t size() const { return images_.size(); }

 private:
  std::map<std::pair<std::string, std::uint32_t>, IconPicture, std::less<>> images_;
  std::uint32_t next_rid_ = 1;
};

}  // namespace qv

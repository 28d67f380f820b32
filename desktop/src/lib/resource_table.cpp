/*
 * Keeps each web view's images and menu nodes in two maps keyed by web view label and number. One
 * counter numbers both kinds, so a number names at most one resource, and a lookup from another
 * web view misses.
 */
#include "resource_table.hpp"

namespace qv {

ResourceId ResourceTable::add_image(std::string_view webview, IconPicture image) {
  // Numbers start at 1 and only grow; add_menu draws from the same counter.
  const ResourceId rid = next_rid_++;
  images_.emplace(std::make_pair(std::string(webview), rid), std::move(image));
  return rid;
}

const IconPicture* ResourceTable::image(std::string_view webview, ResourceId rid) const {
  const auto found = images_.find(std::make_pair(std::string(webview), rid));
  return found == images_.end() ? nullptr : &found->second;
}

ResourceId ResourceTable::add_menu(std::string_view webview, MenuNode node) {
  const ResourceId rid = next_rid_++;
  menus_.emplace(std::make_pair(std::string(webview), rid), std::move(node));
  return rid;
}

// The pointer stays valid until the entry is closed or its view dropped, since std::map does not
// move its elements.
MenuNode* ResourceTable::menu(std::string_view webview, ResourceId rid) {
  const auto found = menus_.find(std::make_pair(std::string(webview), rid));
  return found == menus_.end() ? nullptr : &found->second;
}

const MenuNode* ResourceTable::menu(std::string_view webview, ResourceId rid) const {
  const auto found = menus_.find(std::make_pair(std::string(webview), rid));
  return found == menus_.end() ? nullptr : &found->second;
}

bool ResourceTable::close(std::string_view webview, ResourceId rid) {
  const auto key = std::make_pair(std::string(webview), rid);
  // A number is in at most one map, so the sum is 0 or 1; true means something was closed.
  return images_.erase(key) + menus_.erase(key) > 0;
}

void ResourceTable::drop_view(std::string_view webview) {
  std::erase_if(images_, [&](const auto& entry) { return entry.first.first == webview; });
  std::erase_if(menus_, [&](const auto& entry) { return entry.first.first == webview; });
}

}  // namespace qv

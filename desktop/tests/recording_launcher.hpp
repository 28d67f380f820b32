#pragma once
// Stands in for the system's handlers: records every address and path handed over and answers with `failure`
// (empty: the system accepted it).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link_opener.hpp"

namespace qv::testing {

class RecordingLauncher : public UrlLauncher {
 public:
  void launch(std::string_view url, std::function<void(std::string)> done) override {
    launched.emplace_back(url);
    done(failure);
  }
  void reveal(std::string_view path, std::function<void(std::string)> done) override {
    revealed.emplace_back(path);
    done(failure);
  }
  std::vector<std::string> launched;
  std::vector<std::string> revealed;
  std::string failure;
};

}  // namespace qv::testing

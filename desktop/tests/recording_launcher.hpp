#pragma once
// Stands in for the system's handlers: records every address handed over and answers with `failure`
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
  std::vector<std::string> launched;
  std::string failure;
};

}  // namespace qv::testing

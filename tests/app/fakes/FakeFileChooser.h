// Chooser that answers from a script and records what it was asked.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/FileChooser.h"

namespace Vennatrope {

class FakeFileChooser : public FileChooser {
 public:
  // The next run confirms `path`; runs without a scripted answer are cancelled.
  void confirmNext(const std::string& path) { answers_.push_back(path); }
  void cancelNext() { answers_.push_back(std::nullopt); }

  bool choose(const ChooserRequest& request, std::string& chosen) override;

  const std::vector<ChooserRequest>& requests() const { return requests_; }

 private:
  std::deque<std::optional<std::string>> answers_;
  std::vector<ChooserRequest> requests_;
};

}  // namespace Vennatrope

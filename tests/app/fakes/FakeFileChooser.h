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
  void confirmNext(const std::string& path) { m_answers.push_back(path); }
  void cancelNext() { m_answers.push_back(std::nullopt); }

  bool choose(const ChooserRequest& request, std::string& chosen) override;

  const std::vector<ChooserRequest>& requests() const { return m_requests; }

 private:
  std::deque<std::optional<std::string>> m_answers;
  std::vector<ChooserRequest> m_requests;
};

}  // namespace Vennatrope

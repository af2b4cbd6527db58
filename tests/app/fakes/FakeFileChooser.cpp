#include "FakeFileChooser.h"

namespace Vennatrope {

bool FakeFileChooser::choose(const ChooserRequest& request, std::string& chosen) {
  requests_.push_back(request);
  if (answers_.empty()) return false;
  const std::optional<std::string> answer = answers_.front();
  answers_.pop_front();
  if (!answer) return false;
  chosen = *answer;
  return true;
}

}  // namespace Vennatrope

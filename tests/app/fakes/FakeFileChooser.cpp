/*
 * Records each request before answering, so cancelled and unscripted runs are seen too; a false
 * return leaves chosen untouched.
 */
#include "FakeFileChooser.h"

namespace Vennatrope {

bool FakeFileChooser::choose(const ChooserRequest& request, std::string& chosen) {
  m_requests.push_back(request);
  if (m_answers.empty()) return false;
  const std::optional<std::string> answer = m_answers.front();
  m_answers.pop_front();
  if (!answer) return false;
  chosen = *answer;
  return true;
}

}  // namespace Vennatrope

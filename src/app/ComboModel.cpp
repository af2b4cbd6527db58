/*
 * Keeps a drop-down list's entries, their item data and the selection, and tells an attached
 * ComboView of each change after the model has made it. All insertions go through insertAt, which
 * keeps the selection on the same entry while indices shift. setCurSel and selectString report the
 * new selection to the view. A view can be attached at any time or never; without one the model
 * works alone.
 */
#include "app/ComboModel.h"

#include "app/TextCase.h"

namespace Vennatrope {

std::string ComboModel::text(int index) const {
  return valid(index) ? m_entries[index].text : std::string();
}

std::string ComboModel::shownText() const {
  return text(m_selection);
}

void ComboModel::resetContent() {
  m_entries.clear();
  m_selection = -1;
  if (m_view) m_view->entriesCleared();
}

int ComboModel::addString(const std::string& text) {
  if (!m_sorted) return insertAt(count(), text);
  // Linear scan: equal texts go before existing equal ones. With "Bolt" and "stone", adding "Rock"
  // stops at index 1 because "stone" is not less than "Rock" ignoring case, giving Bolt, Rock,
  // stone.
  int index = 0;
  while (index < count() && compareNoCase(m_entries[index].text, text) < 0) ++index;
  return insertAt(index, text);
}

int ComboModel::insertString(int index, const std::string& text) {
  if (index == -1) index = count();
  if (index < 0 || index > count()) return kError;
  return insertAt(index, text);
}

int ComboModel::insertAt(int index, const std::string& text) {
  m_entries.insert(m_entries.begin() + index, Entry{text, 0});
  // The selected entry stays selected when an entry goes in above it.
  if (m_selection >= index) ++m_selection;
  if (m_view) {
    m_view->entryInserted(index, text);
    // After the increment, a selection above index means the selected entry moved, so the view
    // gets its new index; a -1 selection never moves.
    if (m_selection > index) m_view->selectionChanged(m_selection);
  }
  return index;
}

bool ComboModel::setItemData(int index, uint32_t data) {
  if (!valid(index)) return false;
  m_entries[index].data = data;
  return true;
}

uint32_t ComboModel::itemData(int index) const {
  return valid(index) ? m_entries[index].data : kNoData;
}

int ComboModel::setCurSel(int index) {
  const int result = index == -1 || valid(index) ? index : kError;
  // An out-of-range index still clears the selection, and the view hears -1.
  m_selection = valid(index) ? index : -1;
  if (m_view) m_view->selectionChanged(m_selection);
  return result;
}

int ComboModel::findString(int startAfter, const std::string& prefix) const {
  const int n = count();
  if (n == 0) return kError;
  if (startAfter < -1 || startAfter >= n) startAfter = -1;
  for (int step = 1; step <= n; ++step) {
    // With n 4 and startAfter 2 the order is 3, 0, 1, 2: the start entry itself is checked last.
    const int index = (startAfter + step) % n;
    if (startsWithNoCase(m_entries[index].text, prefix)) return index;
  }
  return kError;
}

int ComboModel::selectString(int startAfter, const std::string& prefix) {
  const int index = findString(startAfter, prefix);
  if (index != kError) setCurSel(index);
  return index;
}

}  // namespace Vennatrope

#include "app/ComboModel.h"

#include "app/TextCase.h"

namespace Vennatrope {

std::string ComboModel::text(int index) const {
  return valid(index) ? entries_[index].text : std::string();
}

std::string ComboModel::shownText() const {
  return text(selection_);
}

void ComboModel::resetContent() {
  entries_.clear();
  selection_ = -1;
  if (view_) view_->entriesCleared();
}

int ComboModel::addString(const std::string& text) {
  if (!sorted_) return insertAt(count(), text);
  int index = 0;
  while (index < count() && compareNoCase(entries_[index].text, text) < 0) ++index;
  return insertAt(index, text);
}

int ComboModel::insertString(int index, const std::string& text) {
  if (index == -1) index = count();
  if (index < 0 || index > count()) return kError;
  return insertAt(index, text);
}

int ComboModel::insertAt(int index, const std::string& text) {
  entries_.insert(entries_.begin() + index, Entry{text, 0});
  // The selected entry stays selected when an entry goes in above it.
  if (selection_ >= index) ++selection_;
  if (view_) {
    view_->entryInserted(index, text);
    if (selection_ > index) view_->selectionChanged(selection_);
  }
  return index;
}

bool ComboModel::setItemData(int index, uint32_t data) {
  if (!valid(index)) return false;
  entries_[index].data = data;
  return true;
}

uint32_t ComboModel::itemData(int index) const {
  return valid(index) ? entries_[index].data : kNoData;
}

int ComboModel::setCurSel(int index) {
  const int result = index == -1 || valid(index) ? index : kError;
  selection_ = valid(index) ? index : -1;
  if (view_) view_->selectionChanged(selection_);
  return result;
}

int ComboModel::findString(int startAfter, const std::string& prefix) const {
  const int n = count();
  if (n == 0) return kError;
  if (startAfter < -1 || startAfter >= n) startAfter = -1;
  for (int step = 1; step <= n; ++step) {
    const int index = (startAfter + step) % n;
    if (startsWithNoCase(entries_[index].text, prefix)) return index;
  }
  return kError;
}

int ComboModel::selectString(int startAfter, const std::string& prefix) {
  const int index = findString(startAfter, prefix);
  if (index != kError) setCurSel(index);
  return index;
}

}  // namespace Vennatrope

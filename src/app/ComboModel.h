// Entries, item data and selection of a drop-down list, kept by us so that every toolkit shows
// the same order and answers the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vennatrope {

// Mirrors the model into a toolkit widget; told of every change after it happened.
class ComboView {
 public:
  virtual ~ComboView() = default;
  virtual void entriesCleared() = 0;
  virtual void entryInserted(int index, const std::string& text) = 0;
  virtual void selectionChanged(int index) = 0;  // -1: none
};

class ComboModel {
 public:
  static constexpr int kError = -1;
  static constexpr uint32_t kNoData = 0xFFFFFFFFu;

  explicit ComboModel(bool sorted) : m_sorted(sorted) {}

  bool sorted() const { return m_sorted; }
  int count() const { return static_cast<int>(m_entries.size()); }
  // Text of an entry; empty for an invalid index.
  std::string text(int index) const;
  // Text shown in the closed list: the selected entry's, or empty.
  std::string shownText() const;

  // Removes every entry; nothing is selected afterwards.
  void resetContent();
  // Sorted lists put the text before the first entry that is not less than it (case-insensitive);
  // unsorted lists append. Returns the new entry's index.
  int addString(const std::string& text);
  // Inserts at `index` without sorting; -1 appends. Returns the index, or kError past the end.
  int insertString(int index, const std::string& text);

  // Item value per entry (0 for a new entry). Setting an invalid index fails; getting one gives kNoData.
  bool setItemData(int index, uint32_t data);
  uint32_t itemData(int index) const;

  int curSel() const { return m_selection; }
  // Selects an entry; -1 or an invalid index clears the selection (the latter returns kError).
  int setCurSel(int index);
  // Index of the first entry after `startAfter` (wrapping around; -1 searches from the top) whose
  // text begins with `prefix`, ignoring case; kError when none does.
  int findString(int startAfter, const std::string& prefix) const;
  // findString, then selects the match; on no match the selection is kept and kError returned.
  int selectString(int startAfter, const std::string& prefix);

  void setView(ComboView* view) { m_view = view; }

 private:
  struct Entry {
    std::string text;
    uint32_t data = 0;
  };

  bool valid(int index) const { return index >= 0 && index < count(); }
  int insertAt(int index, const std::string& text);

  bool m_sorted;
  std::vector<Entry> m_entries;
  int m_selection = -1;
  ComboView* m_view = nullptr;
};

}  // namespace Vennatrope

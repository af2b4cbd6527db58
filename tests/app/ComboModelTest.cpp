/*
 * Tests ComboModel: sorted and unsorted adding, insertion at a position, per-entry data, selection
 * and its error results, and case-insensitive prefix search. It also checks the ComboView
 * notifications, which MirrorView replays to show that a toolkit widget could follow every change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/ComboModel.h"

namespace Vennatrope {
namespace {

std::vector<std::string> texts(const ComboModel& combo) {
  std::vector<std::string> all;
  for (int i = 0; i < combo.count(); ++i) all.push_back(combo.text(i));
  return all;
}

// Mirrors the model the way a toolkit widget must, to check the notifications suffice.
class MirrorView : public ComboView {
 public:
  void entriesCleared() override { entries.clear(), selection = -1; }
  void entryInserted(int index, const std::string& text) override {
    entries.insert(entries.begin() + index, text);
    // An insert at or before the selected index shifts the selection one place down, so the mirror
    // tracks it without a selectionChanged call.
    if (selection >= index) ++selection;
  }
  void selectionChanged(int index) override { selection = index; }
  std::vector<std::string> entries;
  int selection = -1;
};

TEST(ComboModel, SortedAddIgnoresCaseAndUnsortedAppends) {
  ComboModel sorted(true), unsorted(false);
  const char* added[] = {"rock.nif", "Barrel.nif", "apple.nif", "ROCK2.nif", "_x.nif", "Apple.nif"};
  std::vector<int> indices;
  for (const char* text : added) {
    indices.push_back(sorted.addString(text));
    unsorted.addString(text);
  }
  EXPECT_EQ(texts(sorted), (std::vector<std::string>{"_x.nif", "Apple.nif", "apple.nif", "Barrel.nif",
                                                     "rock.nif", "ROCK2.nif"}));
  // Each index is the position at the time of insertion. "ROCK2.nif" lands at 3, after "rock.nif",
  // because '.' sorts before '2'. "_x.nif" lands at 0 because letters compare as lower case, above
  // '_'. "Apple.nif" lands at 1, before "apple.nif", which differs only in case.
  EXPECT_EQ(indices, (std::vector<int>{0, 0, 0, 3, 0, 1}));
  EXPECT_EQ(texts(unsorted), (std::vector<std::string>(std::begin(added), std::end(added))));
}

TEST(ComboModel, InsertAtPositionIgnoresSortingAndKeepsTheSelectedEntry) {
  ComboModel combo(true);
  combo.addString("b");
  combo.addString("d");
  ASSERT_EQ(combo.setCurSel(1), 1);  // "d"
  struct Step {
    int at;
    const char* text;
    int result;
  };
  // Trace, starting from b, d with "d" selected: z goes to 0; -1 appends a at 3; c goes to 2; 5
  // equals the count and appends. 7 and -2 are out of range and return -1 without inserting. "d"
  // moves from index 1 to 3.
  const Step steps[] = {{0, "z", 0},   {-1, "a", 3},   {2, "c", 2},
                        {5, "end", 5}, {7, "far", -1}, {-2, "neg", -1}};
  for (const Step& s : steps) EXPECT_EQ(combo.insertString(s.at, s.text), s.result) << s.text;
  EXPECT_EQ(texts(combo), (std::vector<std::string>{"z", "b", "c", "d", "a", "end"}));
  EXPECT_EQ(combo.curSel(), 3);
  EXPECT_EQ(combo.shownText(), "d");
}

TEST(ComboModel, ItemDataAndSelectionReportErrorsForInvalidEntries) {
  ComboModel combo(false);
  EXPECT_EQ(combo.curSel(), -1);
  EXPECT_EQ(combo.itemData(0), ComboModel::kNoData);
  EXPECT_EQ(combo.shownText(), "");
  combo.addString("stone");
  combo.addString("wood");
  EXPECT_EQ(combo.itemData(1), 0u);  // new entries carry 0
  EXPECT_TRUE(combo.setItemData(0, 0xDF02F237u));
  EXPECT_TRUE(combo.setItemData(1, 0x12345678u));
  EXPECT_FALSE(combo.setItemData(2, 1u));
  EXPECT_FALSE(combo.setItemData(-1, 1u));
  EXPECT_EQ(combo.itemData(0), 0xDF02F237u);
  EXPECT_EQ(combo.itemData(2), ComboModel::kNoData);
  EXPECT_EQ(combo.itemData(combo.curSel()), ComboModel::kNoData);  // nothing selected yet

  EXPECT_EQ(combo.setCurSel(1), 1);
  EXPECT_EQ(combo.shownText(), "wood");
  // A failed selection also clears the current one.
  EXPECT_EQ(combo.setCurSel(5), ComboModel::kError);
  EXPECT_EQ(combo.curSel(), -1);
  EXPECT_EQ(combo.setCurSel(0), 0);
  EXPECT_EQ(combo.setCurSel(-1), -1);
  EXPECT_EQ(combo.curSel(), -1);

  combo.setCurSel(1);
  combo.resetContent();
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.curSel(), -1);
}

TEST(ComboModel, PrefixSelectIgnoresCaseWrapsAndKeepsSelectionOnMiss) {
  ComboModel combo(false);
  for (const char* text : {"Rock01.nif", "barrel.nif", "rock02.nif", "rockface.nif", "ROCK"})
    combo.addString(text);
  struct Case {
    int startAfter;
    std::string prefix;
    int expected;
  };
  // The entries are 0 Rock01.nif, 1 barrel.nif, 2 rock02.nif, 3 rockface.nif and 4 ROCK. The
  // search starts after startAfter and wraps: after 4, "rock" finds 0; after 1, "bar" wraps round
  // to 1 itself. An empty prefix matches the next entry, and a prefix longer than an entry never
  // matches it.
  const Case cases[] = {
      {-1, "rock", 0},         {0, "ROCK", 2}, {2, "rock", 3},   {3, "rock", 4},   {4, "rock", 0},
      {-1, "BAR", 1},          {1, "bar", 1},  {-1, "", 0},      {2, "", 3},       {-1, "rock02.nif", 2},
      {-1, "rock02.nifx", -1}, {-1, "x", -1},  {9, "barrel", 1}, {-7, "rockf", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("after " + std::to_string(c.startAfter) + " '" + c.prefix + "'");
    ASSERT_EQ(combo.setCurSel(1), 1);
    EXPECT_EQ(combo.selectString(c.startAfter, c.prefix), c.expected);
    // A miss returns -1 and keeps the selection at 1.
    EXPECT_EQ(combo.curSel(), c.expected == -1 ? 1 : c.expected);
  }
  ComboModel empty(true);
  EXPECT_EQ(empty.selectString(-1, ""), ComboModel::kError);
}

TEST(ComboModel, ViewSeesEveryChange) {
  ComboModel combo(true);
  MirrorView view;
  combo.setView(&view);
  combo.addString("m");
  combo.addString("c");
  combo.setCurSel(1);
  combo.insertString(0, "top");
  combo.addString("a");
  combo.selectString(-1, "to");
  combo.insertString(-1, "zz");
  EXPECT_EQ(view.entries, texts(combo));
  EXPECT_EQ(view.selection, combo.curSel());
  combo.resetContent();
  EXPECT_TRUE(view.entries.empty());
  EXPECT_EQ(view.selection, -1);
}

}  // namespace
}  // namespace Vennatrope

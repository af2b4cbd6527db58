/*
 * Forwards each model insertion to the wxChoice at the model's index.
 */
#include "ui/WxComboView.h"

#include "ui/WxText.h"

namespace Vennatrope {

void WxComboView::entryInserted(int index, const std::string& text) {
  m_choice->Insert(toWx(text), static_cast<unsigned>(index));
}

}  // namespace Vennatrope

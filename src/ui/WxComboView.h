// Shows a combo model in a wxChoice; the model decides order and selection.
#pragma once

#include <wx/choice.h>

#include "app/ComboModel.h"

namespace Vennatrope {

class WxComboView : public ComboView {
 public:
  explicit WxComboView(wxChoice* choice) : m_choice(choice) {}

  void entriesCleared() override { m_choice->Clear(); }
  void entryInserted(int index, const std::string& text) override;
  void selectionChanged(int index) override { m_choice->SetSelection(index < 0 ? wxNOT_FOUND : index); }

 private:
  wxChoice* m_choice;
};

}  // namespace Vennatrope

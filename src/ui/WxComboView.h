// Shows a combo model in a wxChoice; the model decides order and selection.
#pragma once

#include <wx/choice.h>

#include "app/ComboModel.h"

namespace Vennatrope {

class WxComboView : public ComboView {
 public:
  explicit WxComboView(wxChoice* choice) : choice_(choice) {}

  void entriesCleared() override { choice_->Clear(); }
  void entryInserted(int index, const std::string& text) override;
  void selectionChanged(int index) override { choice_->SetSelection(index < 0 ? wxNOT_FOUND : index); }

 private:
  wxChoice* choice_;
};

}  // namespace Vennatrope

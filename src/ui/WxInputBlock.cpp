#include "ui/WxInputBlock.h"

#include <wx/evtloop.h>

namespace Vennatrope {

WxInputBlock::~WxInputBlock() {
  // The log paints while the windows are busy, and the toolkit keeps the input that comes
  // meanwhile queued for later. Hand it out while the windows are still disabled, so that they
  // drop it; enabled first, they would take it as if it had just been given.
  wxEventLoopGuarantor loop;
  wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
}

}  // namespace Vennatrope

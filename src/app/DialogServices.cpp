/*
 * Implements the radio-group query once, on top of each platform's single-button check.
 */
#include "app/DialogServices.h"

namespace Vennatrope {

int DialogServices::getCheckedRadioButton(int firstId, int lastId) const {
  for (int id = firstId; id <= lastId; ++id)
    if (isRadioButtonChecked(id)) return id;
  return 0;
}

}  // namespace Vennatrope

/*
 * Builds the application's icon bundle from one embedded XPM image. The image is used at its own
 * 32 by 32 size and also scaled down to 16 by 16, so the toolkit can pick whichever size a title
 * bar or task list needs. Nothing is cached: each call parses the image text again.
 */
#include "ui/AppIcon.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace Vennatrope {

namespace {

// A wireframe triangle mesh on a dark tile.
const char* const kIconXpm[] = {"32 32 5 1",
                                "  c None",
                                ". c None",
                                "d c #1E2A32",
                                "g c #00D000",
                                "y c #FFFF00",
                                "   dddddddddddddddddddddddddd   ",
                                "  dddddddddddddddddddddddddddd  ",
                                " dddddddddddddddddddddddddddddd ",
                                "dddddddddddddddddddddddddddddddd",
                                "dddddddddddddddyyydddddddddddddd",
                                "dddddddddddddddyyydddddddddddddd",
                                "dddddddddddddddyyydddddddddddddd",
                                "dddddddddddddddgdgdddddddddddddd",
                                "ddddddddddddddgdddgddddddddddddd",
                                "ddddddddddddddgdddgddddddddddddd",
                                "dddddddddddddgdddddgdddddddddddd",
                                "dddddddddddddgdddddgdddddddddddd",
                                "ddddddddddddgdddddddgddddddddddd",
                                "ddddddddddddgdddddddgddddddddddd",
                                "dddddddddyyydddddddddyyydddddddd",
                                "dddddddddyyygggggggggyyydddddddd",
                                "dddddddddyyydddddddddyyydddddddd",
                                "dddddddddgdgdddddddddgdgdddddddd",
                                "ddddddddggddgdddddddgddggddddddd",
                                "ddddddddgdddgdddddddgdddgddddddd",
                                "ddddddddgddddgdddddgddddgddddddd",
                                "dddddddgddddddgdddgddddddgdddddd",
                                "ddddddggddddddgdddgddddddggddddd",
                                "ddddddgddddddddgdgddddddddgddddd",
                                "ddddyyyddddddddyyyddddddddyyyddd",
                                "ddddyyyggggggggyyyggggggggyyyddd",
                                "ddddyyyddddddddyyyddddddddyyyddd",
                                "dddddddddddddddddddddddddddddddd",
                                "dddddddddddddddddddddddddddddddd",
                                " dddddddddddddddddddddddddddddd ",
                                "  dddddddddddddddddddddddddddd  ",
                                "   dddddddddddddddddddddddddd   "};

}  // namespace

// The first icon seeds the bundle and the small one is added to it, so the bundle holds both
// sizes.
wxIconBundle appIcons() {
  wxIcon icon;
  // The bitmap is built straight from the XPM lines; CopyFromBitmap turns it into an icon.
  icon.CopyFromBitmap(wxBitmap(kIconXpm));
  wxIconBundle bundle(icon);
  wxIcon small;
  // The scaling goes through wxImage because high-quality resampling works on images, not bitmaps.
  // The result is wrapped back into a bitmap and then copied into an icon.
  small.CopyFromBitmap(wxBitmap(wxBitmap(kIconXpm).ConvertToImage().Scale(16, 16, wxIMAGE_QUALITY_HIGH)));
  // The bundle keys icons by size, so the 16 by 16 icon joins the 32 by 32 one rather than
  // replacing it.
  bundle.AddIcon(small);
  return bundle;
}

}  // namespace Vennatrope

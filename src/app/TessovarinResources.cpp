/*
 * Builds the main window's dialog layout and its context menu, each once on first request, and
 * hands out references to the stored copies. Each control entry gives its id, kind and text, then
 * four numbers that place and size it, then style flags. The file-path rows share a column layout:
 * labels at 12, fields at 84 and browse buttons at 270, on rows 18, 36 and 54. Controls with no id
 * of their own take kNoControlId.
 */
#include "app/TessovarinResources.h"

#include "app/DialogHandler.h"

namespace Vennatrope {

namespace {

DialogTemplate buildMainDialog() {
  using K = ControlKind;
  namespace S = ControlStyle;
  namespace Id = TessovarinIds;
  // One style shared by the three static labels, so they all change together.
  const unsigned label = S::kGroup | S::kCentreVertical;
  DialogTemplate d;
  d.caption = "Tessovarin";
  d.width = 298;
  d.height = 234;
  // The browse button for the template row sits last in this list even though it is drawn on the
  // third row, so it also comes last in the order. Moving an entry changes that order. In each
  // radio set only the first button carries kGroup and the others none, which marks where each set
  // begins.
  d.controls = {
      {Id::kNifPath, K::Edit, "", 84, 18, 180, 14, S::kTabStop},
      {Id::kBrowseNif, K::PushButton, "...", 270, 18, 19, 14, S::kTabStop},
      {Id::kCollisionPath, K::Edit, "", 84, 36, 180, 14, S::kTabStop},
      {Id::kBrowseCollision, K::PushButton, "...", 270, 36, 19, 14, S::kTabStop},
      {Id::kTemplateList, K::ComboBox, "", 84, 54, 180, 72, S::kSorted | S::kTabStop},
      {Id::kSourceCollisionData, K::RadioButton, "Collision data", 12, 90, 58, 10, S::kGroup},
      {Id::kSourceFallbackMesh, K::RadioButton, "Collision fallback Mesh", 12, 102, 86, 10, 0},
      {Id::kSourceMeshData, K::RadioButton, "Mesh Data", 12, 114, 50, 10, 0},
      {kIdCancel, K::PushButton, "Exit", 6, 216, 50, 16, S::kTabStop},
      {kIdOk, K::DefaultPushButton, "Convert", 240, 216, 50, 16, S::kTabStop},
      {kNoControlId, K::StaticText, "Nif-File (Skyrim):", 12, 18, 69, 12, label},
      {kNoControlId, K::StaticText, "Collision-File:", 12, 36, 69, 12, label},
      {kNoControlId, K::StaticText, "Template (Skyrim):", 12, 54, 69, 12, label},
      {kNoControlId, K::GroupBox, " Files ", 6, 6, 288, 66, 0},
      {kNoControlId, K::GroupBox, " Collision Source ", 6, 78, 144, 48, 0},
      {Id::kMaterialSingle, K::RadioButton, "Single:", 162, 90, 32, 10, S::kGroup},
      {Id::kMaterialShapeName, K::RadioButton, "Name of NiTriShape", 162, 102, 79, 10, 0},
      {Id::kMaterialPerShape, K::RadioButton, "Defined per NiTriShape", 162, 114, 89, 10, 0},
      {kNoControlId, K::GroupBox, " Collision Material ", 156, 78, 138, 48, 0},
      {Id::kSelectMaterials, K::PushButton, "Select", 252, 108, 37, 14, S::kTabStop},
      {Id::kMaterialList, K::ComboBox, "", 198, 88, 90, 88, S::kSorted | S::kTabStop},
      {Id::kLog, K::RichEdit, "", 6, 132, 288, 78, S::kTabStop},
      {Id::kBrowseTemplate, K::PushButton, "...", 270, 54, 19, 14, S::kTabStop},
  };
  return d;
}

}  // namespace

const DialogTemplate& mainDialogTemplate() {
  // Built on the first call only, and initialised once even under concurrent first calls. The
  // reference stays valid for the rest of the program.
  static const DialogTemplate dialog = buildMainDialog();
  return dialog;
}

const MenuTemplate& mainContextMenu() {
  // One pop-up named "Default" holding two commands, whose ids come from TessovarinIds.
  static const MenuTemplate menu{"Default",
                                 {{TessovarinIds::kReloadDirectories, "Reload Directories"},
                                  {TessovarinIds::kSaveSettings, "Save Settings"}}};
  return menu;
}

}  // namespace Vennatrope

// The main window's layout (dialog 102), its context menu (menu 129) and the ids of its controls.
#pragma once

#include "app/DialogTemplate.h"

namespace Vennatrope {

namespace TessovarinIds {
constexpr int kMainDialog = 102;
constexpr int kContextMenu = 129;

constexpr int kNifPath = 1000;
constexpr int kCollisionPath = 1001;
constexpr int kBrowseNif = 1002;
constexpr int kBrowseCollision = 1003;
constexpr int kBrowseTemplate = 1005;
constexpr int kTemplateList = 1010;
constexpr int kSourceCollisionData = 1011;
constexpr int kSourceFallbackMesh = 1012;
constexpr int kSourceMeshData = 1013;
constexpr int kMaterialSingle = 1014;
constexpr int kMaterialShapeName = 1015;
constexpr int kMaterialPerShape = 1016;
constexpr int kSelectMaterials = 1019;
constexpr int kMaterialList = 1020;
constexpr int kLog = 1021;

constexpr int kReloadDirectories = 32771;
constexpr int kSaveSettings = 32772;
}  // namespace TessovarinIds

// Dialog 102; its control order is the tab order.
const DialogTemplate& mainDialogTemplate();
// The pop-up "Default" of menu 129.
const MenuTemplate& mainContextMenu();

}  // namespace Vennatrope

/*
 * Pairs the main window's control ids with their tooltip texts. A final entry with id -1 and an
 * empty text ends the table.
 */
#include "app/ControlToolTip.h"

namespace Vennatrope {

// The table holds exactly kControlToolTipCount entries, sentinel included, so adding a tooltip
// means raising that count too. Each id must equal the id of a control in the main window's
// template, or its tool is never shown.
const ControlToolTip ControlToolTipTable[kControlToolTipCount] = {
    {1009, "Add default vertext colors of 0xffffff in case of set flag SLSF2_Vertex_Colors"},
    {1008, "Remove flag SLSF2_Vertex_Colors in case of missing vertex colors"},
    {1011, "Use RootCollisionNode as source for collision shapes"},
    {1012, "Use RootCollisionNode as source for collision shapes if not existing use NiTriShapes"},
    {1013, "Use NiTriShapes as source for collision shapes"},
    {1014, "Use single material for collision data"},
    {1015, "Use multiple materials defined by name of NiTriShapes for collision data (e.g. HAV_MAT_STONE"},
    {1016, "Use multiple materials as defined by additional dialog for collision data"},
    {1010, "Define NIF file used as template for converting and adding collision data"},
    {1020, "Define material used for single collision material"},
    {1000, "Path to source NIF-file to be converted"},
    {1001, "Path to destination NIF-file"},
    {1002, "Choose source NIF-file to be converted"},
    {1003, "Choose destination NIF-file"},
    {1005, "Choose path to template files and scan recursively"},
    {1021, "Some log output"},
    {-1, ""},
};

}  // namespace Vennatrope

// Helpers every engine test binary shares: the log recorder and the material list set-up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace engine_test {

using Call = std::pair<int32_t, std::string>;
using Calls = std::vector<Call>;

// Every line the engine logs, through its callback.
inline Calls gLog;

inline int recordLog(int32_t type, const char* text) {
  gLog.emplace_back(type, text);
  return 0;
}

// Writes a material description naming stone, wood and any extra option lines to `path` and loads
// it into the shared material list.
inline void loadMaterialList(const std::string& path, const std::string& extraOptions = "") {
  tess_test::writeFile(path,
                       "<enum name=\"SkyrimHavokMaterial\" storage=\"uint\">\n"
                       "<option value=\"3741512247\" name=\"SKY_HAV_MAT_STONE\">Stone</option>\n"
                       "<option value=\"365420259\" name=\"SKY_HAV_MAT_WOOD\">Wood</option>\n" +
                           extraOptions + "</enum>\n");
  Vennatrope::theMaterialList.initializeMaterialMap(path, Vennatrope::Configuration());
}

}  // namespace engine_test

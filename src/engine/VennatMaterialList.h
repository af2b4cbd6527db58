#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/VennatMaterial.h"

namespace Vennatrope {

class Configuration;

// The Skyrim collision materials, scanned from one enumeration of nif.xml.
class VennatMaterialList {
 public:
  VennatMaterialList() = default;
  virtual ~VennatMaterialList() = default;
  // Log lines of the last scan, each starting with "^" and a colour digit.
  virtual std::vector<std::string>& getMessages();
  virtual void clear();

  // Replaces the content by a scan of `path`, with the scan keys of the process-wide settings.
  void initializeMaterialMap(const std::string& path);
  // The same with the scan keys of `settings`.
  void initializeMaterialMap(const std::string& path, const Configuration& settings);

  // Code of the entry named exactly `name`; 0 when there is none.
  uint32_t getMaterialCode(const std::string& name) const;

  const std::map<std::string, VennatMaterial>& getMaterials() const { return materials; }

 private:
  void scanOptionLine(const std::string& line, const Configuration& settings);

  std::vector<std::string> messages;
  std::map<std::string, VennatMaterial> materials;
};

// The process-wide catalogue.
extern VennatMaterialList theMaterialList;

}  // namespace Vennatrope

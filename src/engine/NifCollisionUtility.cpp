#include "engine/NifCollisionUtility.h"

#include <istream>
#include <utility>

#include "engine/CollisionDataBuilder.h"
#include "engine/InputFile.h"
#include "engine/ObjGeometryReader.h"
#include "engine/VennatMaterialList.h"

namespace Vennatrope {

NifCollisionUtility::NifCollisionUtility()
    : logFunction(nullptr),
      collTypeHandling(COLL_TYPE_COLLISION_FALLBACK_MESH),
      matHandling(MAT_HANDLING_SINGLE),
      materialList(&theMaterialList),
      buildCollision(&CollisionDataBuilder::build) {}

NifCollisionUtility::~NifCollisionUtility() = default;

void NifCollisionUtility::setSkyrimPath(std::string path) {
  skyrimPath = std::move(path);
}

void NifCollisionUtility::setCollTypeHandling(int32_t mode) {
  collTypeHandling = mode;
}

void NifCollisionUtility::setMaterialHandling(int32_t mode, MaterialMap& map) {
  matHandling = mode;
  if (&map != &materialMap) materialMap = map;
}

std::vector<std::string>& NifCollisionUtility::getUserMessages() {
  return userMessages;
}

std::set<std::string>& NifCollisionUtility::getTypedMessages() {
  return typedMessages;
}

std::set<std::string>& NifCollisionUtility::getExtraMessages() {
  return extraMessages;
}

void NifCollisionUtility::setLogCallback(LogCallback callback) {
  logFunction = callback;
}

int32_t NifCollisionUtility::getGeometryFromObjFile(std::string path, GeometryList& out) {
  if (path.empty()) return 0;
  InputFile file;
  std::string reason;
  if (!file.open(path, reason)) {
    logMessage(2, "Reading '" + path + "' failed: " + reason);
    return int32_t(out.size());
  }
  // Streamed in blocks: only the current line is held, whatever the file's size.
  std::istream in(&file.stream());
  ObjGeometryReader reader(materialList);
  const ObjGeometryReader::Status status = reader.read(in);
  if (!file.readError().empty()) {
    logMessage(2, "Reading '" + path + "' failed: " + file.readError());
    return int32_t(out.size());
  }
  switch (status) {
    case ObjGeometryReader::LINE_TOO_LONG:
      logMessage(2, "OBJ line " + std::to_string(reader.failedLine()) + " is longer than " +
                        std::to_string(ObjGeometryReader::MAX_LINE_LENGTH) + " characters.");
      return int32_t(out.size());
    case ObjGeometryReader::BAD_COORDINATE:
      logMessage(2, "OBJ line " + std::to_string(reader.failedLine()) +
                        " has a vertex coordinate that is not a finite number within range.");
      return int32_t(out.size());
    case ObjGeometryReader::READ_OK:
      break;
  }
  if (reader.droppedFaces() > 0)
    logMessage(1, "OBJ faces dropped: " + std::to_string(reader.droppedFaces()) +
                      " (a corner names no vertex of its face block, or fewer than three corners).");
  for (hkGeometry& geometry : reader.geometries()) out.push_back(std::move(geometry));
  return int32_t(out.size());
}

void NifCollisionUtility::logMessage(int32_t type, std::string text) {
  if (type == 3)
    typedMessages.insert(text);
  else if (type != 5)
    userMessages.push_back(text);
  if (logFunction != nullptr) logFunction(type, text.c_str());
}

uint32_t NifCollisionUtility::materialCodeForShape(const std::string& shapeName, int32_t blockIndex) {
  switch (matHandling) {
    case MAT_HANDLING_SINGLE:
      return materialMap[-1];
    case MAT_HANDLING_SHAPE_NAME:
      return materialList != nullptr ? materialList->getMaterialCode(shapeName) : 0;
    case MAT_HANDLING_PER_SHAPE:
      return materialMap[blockIndex];
    default:
      return DEFAULT_MATERIAL_CODE;
  }
}

}  // namespace Vennatrope

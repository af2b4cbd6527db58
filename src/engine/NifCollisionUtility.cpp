/*
 * Holds a conversion's settings (game path, collision-type and material handling, material map and
 * list, collision builder) and the messages it gathers, and reads collision geometry from OBJ
 * files. logMessage files each line by its type and forwards it to the callback when one is set.
 * getGeometryFromObjFile streams the file through ObjGeometryReader, turns each failure status
 * into an error naming the line, and appends the triangle sets it read to the caller's list.
 * materialCodeForShape chooses a material code according to the handling mode.
 */
#include "engine/NifCollisionUtility.h"

#include <istream>
#include <utility>

#include "engine/CollisionDataBuilder.h"
#include "engine/InputFile.h"
#include "engine/ObjGeometryReader.h"
#include "engine/ReadFailure.h"
#include "engine/VennatMaterialList.h"
#include "settings/DefaultMaterial.h"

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
  // Skips the copy when the caller passes back this object's own map.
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
  // With no path nothing is read or logged, and 0 is returned whatever `out` already holds.
  if (path.empty()) return 0;
  const auto fail = [&](const std::string& reason) {
    logMessage(LOG_TYPE_ERROR, readFailure(FileRole::COLLISION_SOURCE, path, reason));
    // Every failure returns the count of sets in `out` unchanged, so the caller can see that
    // nothing was added.
    return int32_t(out.size());
  };
  InputFile file;
  std::string reason;
  if (!file.open(path, reason)) return fail(reason);
  // Streamed in blocks: only the current line is held, whatever the file's size.
  std::istream in(&file.stream());
  ObjGeometryReader reader(materialList);
  const ObjGeometryReader::Status status = reader.read(in);
  // Checked before the status: a failed read ends the stream, which the reader cannot tell from a
  // normal end, so the I/O error takes precedence.
  if (!file.readError().empty()) return fail(file.readError());
  const std::string line = "OBJ line " + std::to_string(reader.failedLine());
  switch (status) {
    case ObjGeometryReader::LINE_TOO_LONG:
      logMessage(LOG_TYPE_ERROR, line + " is longer than " +
                                     std::to_string(ObjGeometryReader::MAX_LINE_LENGTH) + " characters.");
      return int32_t(out.size());
    case ObjGeometryReader::BAD_COORDINATE:
      logMessage(LOG_TYPE_ERROR, line + " has a vertex coordinate that is not a finite number within range.");
      return int32_t(out.size());
    case ObjGeometryReader::BAD_VERTEX:
      logMessage(LOG_TYPE_ERROR, line + " is a vertex line without three numbers (x y z) that can be read.");
      return int32_t(out.size());
    case ObjGeometryReader::DECIMAL_COMMA:
      logMessage(LOG_TYPE_ERROR, line + " has a number written with a decimal comma (\"" +
                                     reader.decimalCommaNumber() + "\"); OBJ numbers take a decimal point.");
      return int32_t(out.size());
    case ObjGeometryReader::READ_OK:
      break;
  }

  const ObjGeometryReader::DroppedFaces& dropped = reader.droppedFaces();
  const std::string droppedText =
      dropped.describe() + "; the first at line " + std::to_string(dropped.firstLine);
  // When every face line was dropped the result is an error rather than empty geometry. Example: 5
  // face lines with 5 dropped.
  if (reader.faceLines() > 0 && dropped.total() == reader.faceLines())
    return fail("none of its " + std::to_string(reader.faceLines()) + " faces could be used: " + droppedText);
  // With no face line at all, the message separates an empty file, text without any vertex line,
  // and vertices without faces.
  if (reader.faceLines() == 0) {
    if (reader.lineCount() == 0) return fail("the file is empty");
    if (reader.vertexLines() == 0)
      return fail(
          "it holds no vertex or face line (a line starting \"v \" or \"f \"): it is no OBJ text "
          "with geometry");
    return fail("it holds " + std::to_string(reader.vertexLines()) +
                " vertex lines but no face line (a line starting \"f \"), so no triangle");
  }
  if (const int split = reader.splitFaces(); split > 0)
    logMessage(LOG_TYPE_INFO, "OBJ: " + std::to_string(split) +
                                  (split == 1 ? " face of four or more corners was split into triangles."
                                              : " faces of four or more corners were split into triangles."));
  if (dropped.total() > 0)
    logMessage(LOG_TYPE_WARNING,
               "OBJ faces dropped: " + std::to_string(dropped.total()) + " (" + droppedText + ").");
  // Each set is moved out of the reader and appended after whatever `out` already held.
  for (hkGeometry& geometry : reader.geometries()) out.push_back(std::move(geometry));
  return int32_t(out.size());
}

void NifCollisionUtility::logMessage(int32_t type, std::string text) {
  // Typed lines go into a set, so a repeated text is kept once; unrecorded lines are kept nowhere;
  // every other type is appended to the user messages.
  if (type == LOG_TYPE_TYPED)
    typedMessages.insert(text);
  else if (type != LOG_TYPE_UNRECORDED)
    userMessages.push_back(text);
  // The callback receives a pointer into `text` that is valid only for the duration of the call.
  if (logFunction != nullptr) logFunction(type, text.c_str());
}

uint32_t NifCollisionUtility::materialCodeForShape(const std::string& shapeName, int32_t blockIndex) {
  switch (matHandling) {
    case MAT_HANDLING_SINGLE:
      // Single mode uses the map's entry -1 for every shape.
      return materialMap[-1];
    case MAT_HANDLING_SHAPE_NAME:
      // Shape-name mode looks the name up in the material list, or gives 0 when there is no list.
      return materialList != nullptr ? materialList->getMaterialCode(shapeName) : 0;
    case MAT_HANDLING_PER_SHAPE:
      // Per-shape mode uses the map's entry keyed by the shape's block index.
      return materialMap[blockIndex];
    default:
      // Any other mode number gets the default material code.
      return DEFAULT_MATERIAL_CODE;
  }
}

}  // namespace Vennatrope

#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/GeometryList.h"
#include "engine/LogType.h"
#include "engine/NifTypes.h"
#include "engine/ReadFailure.h"

namespace Vennatrope {

class VennatMaterialList;
struct BuiltCollision;

// Where the collision geometry of a NIF source comes from.
enum CollisionSourceMode : int32_t {
  COLL_TYPE_COLLISION_DATA = 0,
  COLL_TYPE_COLLISION_FALLBACK_MESH = 1,
  COLL_TYPE_MESH_DATA = 2,
};

// How the triangles of a NIF source shape get their material code.
enum MaterialMode : int32_t {
  MAT_HANDLING_SINGLE = 0,
  MAT_HANDLING_SHAPE_NAME = 1,
  MAT_HANDLING_PER_SHAPE = 2,
};

// Result of addCollision. Every value but ADD_COLLISION_OK leaves the destination file as it was, but
// for a mesh written in place that could be neither finished nor given its old bytes back: the log
// then names the copy that holds them.
enum AddCollisionResult : int32_t {
  ADD_COLLISION_OK = 0,
  ADD_COLLISION_MISSING_PATH = 1,
  ADD_COLLISION_WRITE_FAILED = 2,  // the mesh cannot be written, or building, filling or writing failed
  ADD_COLLISION_BAD_DESTINATION = 3,
  ADD_COLLISION_BAD_TEMPLATE = 4,
  ADD_COLLISION_MESH_TOO_LARGE = 5,  // the built mesh exceeds the compressed mesh's key layout
  ADD_COLLISION_NO_GEOMETRY = 6,
};

// What refilling a template's collision chain came to: the collision object to attach (always the
// template's own) and ADD_COLLISION_OK, or the result the conversion ends with, the cause having
// been logged where it was found.
struct CollisionFill {
  nif::Ref<nif::bhkCollisionObject> collision;
  int32_t result = ADD_COLLISION_OK;
};

// Receives every logged line; the type (LogType) doubles as the log colour. The result is ignored.
using LogCallback = int (*)(int32_t type, const char* text);
// Material code by key; key -1 holds the single material.
using MaterialMap = std::map<int32_t, uint32_t>;
// Local transforms from a direct child of the source root down to the current object.
using TransformStack = std::vector<nif::Matrix44>;

// One conversion: its settings, its messages and its operations.
class NifCollisionUtility {
 public:
  NifCollisionUtility();
  virtual ~NifCollisionUtility();

  virtual int32_t addCollision(std::string collSource, std::string destination, std::string templ);
  virtual void setSkyrimPath(std::string path);
  virtual void setCollTypeHandling(int32_t mode);
  virtual void setMaterialHandling(int32_t mode, MaterialMap& map);
  virtual std::vector<std::string>& getUserMessages();
  virtual std::set<std::string>& getTypedMessages();
  virtual std::set<std::string>& getExtraMessages();
  virtual void setLogCallback(LogCallback callback);
  virtual int32_t getGeometryFromTriShape(nif::Ref<nif::NiTriShape> shape, GeometryList& out,
                                          TransformStack& transformStack);
  virtual int32_t getGeometryFromNode(nif::Ref<nif::NiNode> node, GeometryList& out,
                                      TransformStack& transformStack);
  virtual int32_t getGeometryFromObjFile(std::string path, GeometryList& out);
  virtual int32_t getGeometryFromNifFile(std::string path, GeometryList& out);
  virtual nif::Ref<nif::NiNode> getRootNodeFromNifFile(std::string path, std::string logPrefix,
                                                       bool& fakedRoot);
  // Refills the template's chain when it is complete and hands `templ` back with its target cleared.
  // When the refill fails, nothing is changed and the result says why.
  virtual CollisionFill createCollisionNode(GeometryList& geometries, nif::Ref<nif::bhkCollisionObject> templ,
                                            nif::Ref<nif::NiNode> target);
  // Builds the collision data from the geometries and copies it into the two blocks: ADD_COLLISION_OK.
  // The blocks are changed only when the whole build succeeded; a failed build logs its cause as an
  // error and gives the conversion's result for it. Missing blocks or an empty list give
  // ADD_COLLISION_NO_GEOMETRY without a line.
  virtual int32_t injectCollisionData(GeometryList& geometries, nif::Ref<nif::bhkMoppBvTreeShape> mopp,
                                      nif::Ref<nif::bhkCompressedMeshShapeData> data);
  // LOG_TYPE_TYPED goes into the typed set, LOG_TYPE_UNRECORDED nowhere, any other type to the end
  // of the user messages; every type is then handed to the callback.
  virtual void logMessage(int32_t type, std::string text);

  // Reads a NIF file and returns its scene root; on failure logs "Reading ROLE 'PATH' failed: REASON"
  // (an error, readFailure) and returns null. Blocks with string indices outside the file's string
  // table are named in warnings ("Reading ROLE 'PATH': block ...").
  nif::Ref<nif::NiObject> readNifRoot(const std::string& path, FileRole role);

  // Material code of a source shape's triangles by the material mode. Reading a key that the map
  // lacks adds it with code 0.
  uint32_t materialCodeForShape(const std::string& shapeName, int32_t blockIndex);

  const std::string& getSkyrimPath() const { return skyrimPath; }
  int32_t getCollTypeHandling() const { return collTypeHandling; }
  int32_t getMaterialHandling() const { return matHandling; }
  const MaterialMap& getMaterialMap() const { return materialMap; }
  const VennatMaterialList* getMaterialList() const { return materialList; }
  LogCallback getLogCallback() const { return logFunction; }

 protected:
  using CollisionBuildFunction = BuiltCollision (*)(const GeometryList& geometries);

  LogCallback logFunction;
  std::string skyrimPath;
  std::vector<std::string> userMessages;
  std::set<std::string> typedMessages;
  std::set<std::string> extraMessages;
  int32_t collTypeHandling;
  int32_t matHandling;
  MaterialMap materialMap;
  VennatMaterialList* materialList;
  // The collision data generation that injectCollisionData runs; tests may put their own in.
  CollisionBuildFunction buildCollision;

 private:
  // Warns of the shapes in `chosen` that got no material by their names.
  void warnOfShapesWithoutMaterial(const GeometryList& chosen);
  // One warning per block of a file read with string indices outside its string table (the reader's
  // lines), the first few only.
  void warnOfOutsideStringIndices(const std::vector<std::string>& blocks, FileRole role,
                                  const std::string& path);

  // Shapes whose names gave no material, each with the list it went to, during one source read.
  std::vector<std::pair<const GeometryList*, std::string>> shapesWithoutMaterial;
};

}  // namespace Vennatrope

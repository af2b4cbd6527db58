// The conversion entry: source geometry + template collision chain + mesh -> rewritten mesh.

#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/FileReplacer.h"
#include "engine/NifCollisionUtility.h"
#include "kit/hkLargeBlocks.h"

namespace Vennatrope {

namespace {

// SourceKind::NONE stands for any name that the switch below matches to no known source kind.
enum class SourceKind { NONE, MODEL_3DS, NIF, OBJ };

// The first letter of a three-letter extension decides.
SourceKind sourceKindOf(const std::string& path) {
  if (path.size() < 3) return SourceKind::NONE;
  // Only the third character from the end is tested: "rock.nif" and "rock.NIF" give NIF,
  // "rock.obj" gives OBJ, and "rock.3ds" gives MODEL_3DS.
  switch (path[path.size() - 3]) {
    case '3':
      return SourceKind::MODEL_3DS;
    case 'N':
    case 'n':
      return SourceKind::NIF;
    case 'O':
    case 'o':
      return SourceKind::OBJ;
    default:
      return SourceKind::NONE;
  }
}

}  // namespace

// The stages run in a fixed order: source geometry, then the template chain, then the destination
// root, then the fill and the write. The first failing stage ends the conversion with its own
// result.
int32_t NifCollisionUtility::addCollision(std::string collSource, std::string destination,
                                          std::string templ) {
  // An empty path returns before the messages are cleared, so the previous conversion's user
  // messages are still there.
  if (collSource.empty() || destination.empty() || templ.empty()) return ADD_COLLISION_MISSING_PATH;
  // Only the user messages are reset; the typed and extra sets keep what earlier conversions
  // logged.
  userMessages.clear();
  // The stages pass their large blocks on; none is kept past the conversion.
  struct SpareRelease {
    // The destructor runs on every return and on every exception, so the spare blocks are released
    // whichever way the conversion ends.
    ~SpareRelease() { hkLargeBlocks::releaseSpare(); }
  } releaseSpare;

  // The step under way decides how an unexpected failure is reported.
  enum class Step { SOURCE, TEMPLATE, DESTINATION, OUTPUT } step = Step::SOURCE;
  // The results array is indexed by the Step enumerator, so the two must stay in the same order.
  // For example, an exception thrown while the template is read (TEMPLATE, index 1) gives
  // ADD_COLLISION_BAD_TEMPLATE.
  const auto reportFailure = [&](const std::string& reason) -> int32_t {
    static const int32_t results[] = {ADD_COLLISION_NO_GEOMETRY, ADD_COLLISION_BAD_TEMPLATE,
                                      ADD_COLLISION_BAD_DESTINATION, ADD_COLLISION_WRITE_FAILED};
    // Building or logging these lines can itself throw; that is swallowed so the mapped result
    // still reaches the caller.
    try {
      switch (step) {
        case Step::SOURCE:
          logMessage(LOG_TYPE_ERROR, readFailure(FileRole::COLLISION_SOURCE, collSource, reason));
          logMessage(LOG_TYPE_ERROR, "Can't get geometry from input file.");
          break;
        case Step::TEMPLATE:
          logMessage(LOG_TYPE_ERROR, readFailure(FileRole::TEMPLATE, templ, reason));
          logMessage(LOG_TYPE_ERROR, "Can't open '" + templ + "' as template");
          break;
        case Step::DESTINATION:
          logMessage(LOG_TYPE_ERROR, readFailure(FileRole::MESH, destination, reason));
          logMessage(LOG_TYPE_ERROR, "Can't open '" + destination + "' as template");
          break;
        case Step::OUTPUT:
          logMessage(LOG_TYPE_ERROR,
                     "Conversion of '" + destination + "' failed: " + reason + ". The file was not changed.");
          break;
      }
    } catch (...) {
      // Nothing more can be reported; the result still tells the caller.
    }
    return results[int(step)];
  };

  try {
    logMessage(LOG_TYPE_INFO, "CollSource:  " + collSource);
    logMessage(LOG_TYPE_INFO, "CollTemplate:  " + templ);
    logMessage(LOG_TYPE_INFO, "Destination:  " + destination);

    // A mesh that is there but cannot be written is refused before the work; one that is missing or
    // no file at all is left to its reader, which says what it is.
    std::string reason;
    // The error_code overload makes a missing path or a failed status query give false instead of
    // throwing, so such a mesh goes on to its reader.
    std::error_code notThere;
    if (std::filesystem::is_regular_file(destination, notThere) &&
        !FileReplacer::check(destination, reason)) {
      logMessage(LOG_TYPE_ERROR,
                 "Can't write '" + destination + "': " + reason + ". The file was not changed.");
      return ADD_COLLISION_WRITE_FAILED;
    }

    GeometryList geometries;
    // The 3DS and NONE cases leave the list empty, so the empty check below ends the conversion
    // with ADD_COLLISION_NO_GEOMETRY after their reason.
    switch (sourceKindOf(collSource)) {
      case SourceKind::MODEL_3DS:
        logMessage(LOG_TYPE_INFO, "Getting geometry from 3DS.");
        logMessage(LOG_TYPE_ERROR,
                   readFailure(FileRole::COLLISION_SOURCE, collSource,
                               "3DS files are not read; give the collision as a NIF or an OBJ file"));
        break;
      case SourceKind::NIF:
        logMessage(LOG_TYPE_INFO, "Getting geometry from NIF.");
        // The count returned is ignored; only whether the list is empty decides.
        getGeometryFromNifFile(collSource, geometries);
        break;
      case SourceKind::OBJ:
        logMessage(LOG_TYPE_INFO, "Getting geometry from OBJ.");
        getGeometryFromObjFile(collSource, geometries);
        break;
      case SourceKind::NONE:
        logMessage(LOG_TYPE_ERROR,
                   readFailure(FileRole::COLLISION_SOURCE, collSource,
                               "its name ends in neither \"nif\" nor \"obj\": only NIF and OBJ files are "
                               "read"));
        break;
    }
    if (geometries.empty()) {
      logMessage(LOG_TYPE_ERROR, "Can't get geometry from input file.");
      return ADD_COLLISION_NO_GEOMETRY;
    }

    // Setting the step before each stage makes an exception thrown inside that stage map to the
    // stage's own result.
    step = Step::TEMPLATE;
    // An unreadable template is reported like one of the wrong kind, after the reason.
    const nif::Ref<nif::NiObject> templRoot = readNifRoot(templ, FileRole::TEMPLATE);
    const nif::Ref<nif::BSFadeNode> templNode = nif::DynamicCast<nif::BSFadeNode>(templRoot);
    if (!templNode) {
      // A null root already had its read failure logged by readNifRoot; only a root that was read
      // but is of the wrong type gets a reason here.
      if (templRoot)
        logMessage(LOG_TYPE_ERROR,
                   readFailure(FileRole::TEMPLATE, templ,
                               "its root is a " + templRoot->GetType().GetTypeName() +
                                   "; a template needs a BSFadeNode root with a bhkCollisionObject"));
      logMessage(LOG_TYPE_ERROR, "Can't open '" + templ + "' as template");
      return ADD_COLLISION_BAD_TEMPLATE;
    }
    const nif::Ref<nif::bhkCollisionObject> templCollision =
        nif::DynamicCast<nif::bhkCollisionObject>(templNode->GetCollisionObject());
    if (!templCollision) {
      logMessage(LOG_TYPE_ERROR, "Template has no bhkCollisionObject.");
      return ADD_COLLISION_BAD_TEMPLATE;
    }

    step = Step::DESTINATION;
    bool fakedRoot = false;
    // The "target" prefix makes the reader report under the mesh role. A lone NiTriShape root
    // comes back wrapped in a new NiNode, and that node is what gets written.
    const nif::Ref<nif::NiNode> root = getRootNodeFromNifFile(destination, "target", fakedRoot);
    if (!root) {
      logMessage(LOG_TYPE_ERROR, "Can't open '" + destination + "' as template");
      return ADD_COLLISION_BAD_DESTINATION;
    }

    step = Step::OUTPUT;
    const CollisionFill fill = createCollisionNode(geometries, templCollision, root);
    // A failed fill has already logged its cause, so its result is passed on as it is.
    if (fill.result != ADD_COLLISION_OK) return fill.result;
    // This attach works because createCollisionNode cleared the template's target.
    root->SetCollisionObject(fill.collision.get());
    // The old RootCollisionNode children are removed so that only the new collision object remains
    // on the mesh.
    for (const nif::Ref<nif::NiAVObject>& child : root->GetChildren())
      if (nif::DynamicCast<nif::RootCollisionNode>(child)) root->RemoveChild(child);

    // The header values fixed here, not those of any file that was read, go into the output.
    const std::vector<uint8_t> bytes =
        nif::WriteNifTreeToMemory(root, nif::NifInfo(nif::VER_20_2_0_7, 12, 83));
    switch (FileReplacer::replace(destination, bytes, reason)) {
      case FileReplacer::Result::REPLACED:
        return ADD_COLLISION_OK;
      case FileReplacer::Result::UNCHANGED:
        logMessage(LOG_TYPE_ERROR,
                   "Can't write '" + destination + "': " + reason + ". The file was not changed.");
        break;
      // DAMAGED drops the "not changed" wording because the reason then names the copy that holds
      // the old bytes.
      case FileReplacer::Result::DAMAGED:
        logMessage(LOG_TYPE_ERROR, "Can't write '" + destination + "': " + reason + ".");
        break;
    }
    return ADD_COLLISION_WRITE_FAILED;
  } catch (const std::bad_alloc&) {
    return reportFailure("out of memory");
  } catch (const std::exception& e) {
    return reportFailure(e.what());
  } catch (...) {
    return reportFailure("unknown error");
  }
}

}  // namespace Vennatrope

// The platform's file and folder chooser.
#pragma once

#include <cstdint>
#include <string>

namespace Vennatrope {

// Chooser option flags.
namespace ChooserFlags {
constexpr uint32_t kOverwritePrompt = 0x2;
constexpr uint32_t kHideReadOnly = 0x4;
constexpr uint32_t kPathMustExist = 0x800;
constexpr uint32_t kNoNetworkButton = 0x20000;
}  // namespace ChooserFlags

struct ChooserRequest {
  bool save = false;        // a save dialog, else an open dialog
  bool folderMode = false;  // the caller wants the folder the user confirms in
  std::string defaultExtension;
  std::string fileName;  // initial file name
  uint32_t flags = 0;
  std::string filter;  // "Description|pattern|...||"
  std::string initialFolder;
  std::string title;  // empty: the platform's default title
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Runs the chooser modally. On confirmation stores the chosen full path (for a folder chosen
  // in folder mode: that folder followed by the separator and the request's file name) and
  // returns true; returns false when the user cancels or closes it.
  virtual bool choose(const ChooserRequest& request, std::string& chosen) = 0;
};

}  // namespace Vennatrope

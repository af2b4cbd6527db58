#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vennatrope {

// The settings record and its one-line file "<Config>...</Config>".
class Configuration {
 public:
  Configuration();
  Configuration(const Configuration&) = default;
  Configuration& operator=(const Configuration&) = default;

  // Tag readers. `key` is the element name followed by ">". The value lies between the first
  // occurrence of the key at or after `startPos` and the next occurrence, less the "</" before it.
  // On success `outPos` is set just behind the closing tag; on failure nothing is changed.
  virtual bool readTagBool(const std::string& line, const std::string& key, bool& dest, std::size_t& outPos,
                           std::size_t startPos);
  virtual bool readTagInt(const std::string& line, const std::string& key, int32_t& dest, std::size_t& outPos,
                          std::size_t startPos);
  virtual bool readTagColor(const std::string& line, const std::string& key, uint32_t& dest,
                            std::size_t& outPos, std::size_t startPos);
  virtual bool readTagString(const std::string& line, const std::string& key, std::string& dest,
                             std::size_t& outPos, std::size_t startPos);
  // Clears `dest`, then appends every element from `startPos` on; true when the list is not empty.
  // `outPos` is left untouched.
  virtual bool readTagList(const std::string& line, const std::string& key, std::vector<std::string>& dest,
                           std::size_t& outPos, std::size_t startPos);

  // Writes the file at exit when it could not be read at start (first run), or when asked to.
  virtual ~Configuration();

  virtual bool readConfig(const std::string& path);
  // Replaces the file only once the whole text is written; false on any failure.
  virtual bool writeConfig(const std::string& path);
  virtual bool saveConfig();

  // The file text of the current state: one line, no line break.
  std::string toText() const;

  // Has the file written at exit as on a first run, also when it was read at start: a start
  // that asked for missing settings keeps the answers.
  void writeAtExit() { m_writeAtExit = true; }

  std::string configPath;
  std::string PathSkyrim;
  std::string PathTemplate;
  std::string PathNifXML;
  std::string LastTexture;
  std::string LastTemplate;
  std::string DirSource;
  std::string DirDestination;
  std::string DirCollision;
  std::string MatScanTag;
  std::string MatScanName;
  std::vector<std::string> MatScanPrefix;
  std::vector<std::string> MatScanIgnore;
  std::vector<std::string> DirTexturePath;
  uint32_t ColorWireframe;
  uint32_t ColorWireCollision;
  uint32_t ColorBackground;
  uint32_t ColorSelected;
  int32_t CollMaterial;
  int32_t MatHandling;
  int32_t VertexColorHandling;
  int32_t CollTypeHandling;
  bool UpdateTangentSpace;
  bool ReorderProperties;
  bool ShowTexture;
  bool ShowWireframe;
  bool ShowColorWire;
  bool ForceDDS;
  bool loaded;

 private:
  void readLine(const std::string& line);

  bool m_writeAtExit = false;
};

// The process-wide settings record.
extern Configuration theConfiguration;

}  // namespace Vennatrope

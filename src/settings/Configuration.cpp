/*
 * Holds the program's settings in the global theConfiguration and stores them as XML-like text
 * written on a single line. readConfig feeds each line of a file to readLine, which searches the
 * whole line for every known element, so the order and nesting of elements make no difference when
 * reading. toText writes the elements back in fixed groups, and writeConfig puts that text in
 * place through a temporary file. The destructor saves to the path last given to readConfig when
 * m_writeAtExit is set or when no file was loaded.
 */
#include "settings/Configuration.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "settings/DefaultMaterial.h"

namespace Vennatrope {

// Global settings object. Its destructor runs at program exit and may write the file then.
Configuration theConfiguration;

namespace {

// Locates the value of one element. False when the key or its second occurrence is missing.
bool findElement(const std::string& line, const std::string& key, std::size_t startPos, std::string& value,
                 std::size_t& endPos) {
  if (key.empty()) return false;
  // Keys end in '>', which keeps one key from matching a longer element. For example
  // "MatScanPrefix>" does not occur inside "<MatScanPrefixList>".
  const std::size_t open = line.find(key, startPos);
  if (open == std::string::npos) return false;
  const std::size_t begin = open + key.size();
  const std::size_t close = line.find(key, begin);
  if (close == std::string::npos) return false;
  // The two characters before the closing key are its "</"; a closing key that comes too early
  // (nothing or less than "</" between the keys) gives an empty value.
  if (close >= begin + 2)
    value = line.substr(begin, close - 2 - begin);
  else
    value.clear();
  // Points past the closing key, so a caller can search onward for the next occurrence.
  endPos = close + key.size();
  return true;
}

// Reads a decimal integer the way atoi does (leading white space, optional sign, digits, 0 when
// there are none); values beyond 32 bits keep their low 32 bits instead of being undefined.
int32_t parseDecimal(const std::string& text) {
  const long long wide = std::strtoll(text.c_str(), nullptr, 10);
  // Through unsigned types, so the low 32 bits are kept: "4294967297" becomes 1 and "-1" stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(wide)));
}

void appendElement(std::string& out, const char* name, const std::string& value) {
  out += '<';
  out += name;
  out += '>';
  out += value;
  out += "</";
  out += name;
  out += '>';
}

void appendElement(std::string& out, const char* name, int32_t value) {
  appendElement(out, name, std::to_string(value));
}

void appendElement(std::string& out, const char* name, bool value) {
  appendElement(out, name, std::string(value ? "1" : "0"));
}

void appendColor(std::string& out, const char* name, uint32_t value) {
  char text[16];
  // Lowercase hex without padding, e.g. 0xFF200020 becomes "ff200020", which readTagColor parses
  // back.
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  appendElement(out, name, std::string(text));
}

void appendList(std::string& out, const char* listName, const char* name,
                const std::vector<std::string>& list) {
  out += '<';
  out += listName;
  out += '>';
  // Each entry becomes its own element inside the list element, the layout readTagList scans for.
  for (const std::string& entry : list) appendElement(out, name, entry);
  out += "</";
  out += listName;
  out += '>';
}

}  // namespace

// Defaults used for any element that a loaded file lacks.
Configuration::Configuration()
    : MatScanTag("SkyrimHavokMaterial"),
      MatScanName("SKY_HAV_"),
      MatScanPrefix{"Material"},
      MatScanIgnore{"Unknown"},
      ColorWireframe(0xFFFFFFFFu),
      ColorWireCollision(0xFFFFFF00u),
      ColorBackground(0xFF200020u),
      ColorSelected(0xFFFF00FFu),
      CollMaterial(static_cast<int32_t>(DEFAULT_MATERIAL_CODE)),
      MatHandling(0),
      VertexColorHandling(0),
      CollTypeHandling(1),
      UpdateTangentSpace(true),
      ReorderProperties(true),
      ShowTexture(true),
      ShowWireframe(false),
      ShowColorWire(false),
      ForceDDS(false),
      loaded(false) {}

Configuration::~Configuration() {
  // Saves only when a path is known, and then either no file was loaded (for example readConfig
  // could not open it) or m_writeAtExit asks for the write.
  if ((loaded && !m_writeAtExit) || configPath.empty()) return;
  try {
    writeConfig(configPath);
  } catch (...) {
    // Nothing may leave a destructor; the settings are then simply not saved.
  }
}

bool Configuration::readTagBool(const std::string& line, const std::string& key, bool& dest,
                                std::size_t& outPos, std::size_t startPos) {
  std::string value;
  std::size_t end = 0;
  if (!findElement(line, key, startPos, value, end)) return false;
  // Only the number 1 counts as true; "0", "yes" or an empty value all give false.
  dest = parseDecimal(value) == 1;
  outPos = end;
  return true;
}

bool Configuration::readTagInt(const std::string& line, const std::string& key, int32_t& dest,
                               std::size_t& outPos, std::size_t startPos) {
  std::string value;
  std::size_t end = 0;
  if (!findElement(line, key, startPos, value, end)) return false;
  dest = parseDecimal(value);
  outPos = end;
  return true;
}

bool Configuration::readTagColor(const std::string& line, const std::string& key, uint32_t& dest,
                                 std::size_t& outPos, std::size_t startPos) {
  std::string value;
  std::size_t end = 0;
  if (!findElement(line, key, startPos, value, end)) return false;
  std::istringstream in(value);
  uint32_t color = 0;
  in >> std::hex >> color;
  if (!in.fail()) dest = color;  // no number (or one beyond 32 bits): keep the old colour
  outPos = end;
  return true;
}

bool Configuration::readTagString(const std::string& line, const std::string& key, std::string& dest,
                                  std::size_t& outPos, std::size_t startPos) {
  std::string value;
  std::size_t end = 0;
  if (!findElement(line, key, startPos, value, end)) return false;
  dest = value;
  outPos = end;
  return true;
}

bool Configuration::readTagList(const std::string& line, const std::string& key,
                                std::vector<std::string>& dest, std::size_t& /*outPos*/,
                                std::size_t startPos) {
  // Cleared first, so after the call the list holds only the entries found on this line.
  dest.clear();
  std::size_t pos = startPos;
  std::string value;
  std::size_t end = 0;
  // Each match restarts the search after the previous closing key, so repeated elements come back
  // in file order.
  while (findElement(line, key, pos, value, end)) {
    dest.push_back(value);
    pos = end;
  }
  return !dest.empty();
}

void Configuration::readLine(const std::string& line) {
  std::size_t pos = 0;
  // Every key is searched from the start of the line, and `pos` is written but not used to chain
  // the searches.
  readTagString(line, "PathSkyrim>", PathSkyrim, pos, 0);
  readTagString(line, "PathNifXML>", PathNifXML, pos, 0);
  readTagString(line, "PathTemplate>", PathTemplate, pos, 0);
  readTagInt(line, "MatHandling>", MatHandling, pos, 0);
  readTagInt(line, "VertexColorHandling>", VertexColorHandling, pos, 0);
  readTagBool(line, "UpdateTangentSpace>", UpdateTangentSpace, pos, 0);
  readTagBool(line, "ReorderProperties>", ReorderProperties, pos, 0);
  readTagInt(line, "CollTypeHandling>", CollTypeHandling, pos, 0);
  readTagInt(line, "CollMaterial>", CollMaterial, pos, 0);
  readTagString(line, "LastTexture>", LastTexture, pos, 0);
  readTagString(line, "LastTemplate>", LastTemplate, pos, 0);
  readTagString(line, "DirSource>", DirSource, pos, 0);
  readTagString(line, "DirDestination>", DirDestination, pos, 0);
  readTagString(line, "DirCollision>", DirCollision, pos, 0);
  readTagString(line, "MatScanTag>", MatScanTag, pos, 0);
  readTagString(line, "MatScanName>", MatScanName, pos, 0);
  readTagList(line, "MatScanPrefix>", MatScanPrefix, pos, 0);
  readTagList(line, "MatScanIgnore>", MatScanIgnore, pos, 0);
  readTagBool(line, "ShowTexture>", ShowTexture, pos, 0);
  readTagBool(line, "ShowWireframe>", ShowWireframe, pos, 0);
  readTagBool(line, "ShowColorWire>", ShowColorWire, pos, 0);
  readTagBool(line, "ForceDDS>", ForceDDS, pos, 0);
  readTagList(line, "DirTexturePath>", DirTexturePath, pos, 0);
  readTagColor(line, "ColorWireframe>", ColorWireframe, pos, 0);
  readTagColor(line, "ColorWireCollision>", ColorWireCollision, pos, 0);
  readTagColor(line, "ColorBackground>", ColorBackground, pos, 0);
  readTagColor(line, "ColorSelected>", ColorSelected, pos, 0);
}

bool Configuration::readConfig(const std::string& path) {
  std::ifstream in(path);
  if (in.is_open()) {
    std::string line;
    // An empty line, including the one read at end of file, is skipped.
    while (in.good()) {
      std::getline(in, line);
      if (!line.empty()) readLine(line);
    }
    in.close();
    loaded = true;
  }
  // Kept even when the file could not be opened, so saveConfig and the destructor later create the
  // file at that path.
  configPath = path;
  return loaded;
}

std::string Configuration::toText() const {
  // All output goes on one line, so reading it back passes the whole configuration to a single
  // readLine call.
  std::string out = "<Config>";
  appendElement(out, "PathSkyrim", PathSkyrim);
  appendElement(out, "PathNifXML", PathNifXML);
  appendElement(out, "PathTemplate", PathTemplate);
  appendElement(out, "LastTexture", LastTexture);
  appendElement(out, "LastTemplate", LastTemplate);
  appendElement(out, "DirSource", DirSource);
  appendElement(out, "DirDestination", DirDestination);
  appendElement(out, "DirCollision", DirCollision);
  appendElement(out, "MatHandling", MatHandling);
  appendElement(out, "VertexColorHandling", VertexColorHandling);
  appendElement(out, "UpdateTangentSpace", UpdateTangentSpace);
  appendElement(out, "ReorderProperties", ReorderProperties);
  appendElement(out, "CollTypeHandling", CollTypeHandling);
  appendElement(out, "CollMaterial", CollMaterial);
  // The group elements are plain text; readLine ignores them and finds the inner elements
  // directly.
  out += "<MaterialScan>";
  appendElement(out, "MatScanTag", MatScanTag);
  appendElement(out, "MatScanName", MatScanName);
  appendList(out, "MatScanPrefixList", "MatScanPrefix", MatScanPrefix);
  appendList(out, "MatScanIgnoreList", "MatScanIgnore", MatScanIgnore);
  out += "</MaterialScan>";
  out += "<DirectXView>";
  appendElement(out, "ShowTexture", ShowTexture);
  appendElement(out, "ShowWireframe", ShowWireframe);
  appendElement(out, "ShowColorWire", ShowColorWire);
  appendElement(out, "ForceDDS", ForceDDS);
  appendColor(out, "ColorWireframe", ColorWireframe);
  appendColor(out, "ColorWireCollision", ColorWireCollision);
  appendColor(out, "ColorBackground", ColorBackground);
  appendColor(out, "ColorSelected", ColorSelected);
  appendList(out, "TexturePathList", "DirTexturePath", DirTexturePath);
  out += "</DirectXView>";
  out += "</Config>";
  return out;
}

bool Configuration::writeConfig(const std::string& path) {
  if (path.empty()) return false;
  const std::string text = toText();
  // Written beside the target and renamed over it, so a failed write never truncates the old file.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // Checked after flush so that a failed write is caught before the rename replaces the old
    // file.
    const bool written = out.good();
    out.close();
    if (!written || out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  std::error_code error;
  // Replaces the existing target with the complete temporary file; on failure the temporary file
  // is removed and the old file is left as it was.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool Configuration::saveConfig() {
  // Does nothing until readConfig has recorded a path.
  if (configPath.empty()) return false;
  return writeConfig(configPath);
}

}  // namespace Vennatrope

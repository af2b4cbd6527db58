/*
 * Fills the material map from one enumeration of a text file. initializeMaterialMap clears both
 * containers and logs whether the file opened. It skips lines until the enumeration's opening tag,
 * hands each later line holding both the name key and the option marker to scanOptionLine, and
 * stops at the first closing tag. Each message's digit after "^" is 0 for success, 2 for a failed
 * open, 1 for no materials and 4 for each added entry.
 */
#include "engine/VennatMaterialList.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "settings/Configuration.h"

namespace Vennatrope {

VennatMaterialList theMaterialList;

namespace {

const std::string kOptionMarker = "<option value=\"";
const std::string kEnumEnd = "</enum>";

// The enumeration's opening tag: `head` (up to storage="uint") followed by ">" or a blank, so that
// tags carrying further attributes are recognised too.
bool containsHeader(const std::string& line, const std::string& head) {
  // Every occurrence is tried, so an earlier one followed by another character, such as "/", does
  // not hide a later match; a head that ends the line never matches.
  for (std::size_t pos = line.find(head); pos != std::string::npos; pos = line.find(head, pos + 1)) {
    const std::size_t next = pos + head.size();
    if (next < line.size() && (line[next] == '>' || line[next] == ' ')) return true;
  }
  return false;
}

// The option's value as atof reads it, truncated toward zero, keeping the low 32 bits. A value
// with no 64-bit integer form gives the integer-indefinite pattern, whose low bits are 0.
uint32_t parseCode(const std::string& line, std::size_t start) {
  if (start >= line.size()) return 0;
  const double value = std::strtod(line.c_str() + start, nullptr);
  // Examples: "12.9" gives 12, "-1" gives 4294967295 and "4294967297" gives 1. The range check
  // keeps the cast to int64_t defined.
  if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return 0;
  const int64_t whole = static_cast<int64_t>(value);
  return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<std::string>& VennatMaterialList::getMessages() {
  return messages;
}

void VennatMaterialList::clear() {
  messages.clear();
  materials.clear();
}

void VennatMaterialList::initializeMaterialMap(const std::string& path) {
  initializeMaterialMap(path, theConfiguration);
}

void VennatMaterialList::initializeMaterialMap(const std::string& path, const Configuration& settings) {
  clear();
  std::ifstream in(path);
  // A file that cannot be opened yields no line, so the scan also ends with zero materials and the
  // "^1" message.
  const bool ok = in.good();
  messages.push_back(std::string("^") + (ok ? '0' : '2') + "Opening '" + path +
                     "': " + (ok ? "OK" : "FAILED"));

  const std::string head = "<enum name=\"" + settings.MatScanTag + "\" storage=\"uint\"";
  // No closing quote follows the name, so any name that merely begins with MatScanName matches.
  const std::string key = "name=\"" + settings.MatScanName;

  bool seen = false;
  std::string line;
  while (in.good()) {
    std::getline(in, line);
    // The opening line falls through to the checks below, so options on that same line are scanned
    // too.
    if (containsHeader(line, head))
      seen = true;
    else if (!seen)
      continue;
    if (line.find(key) != std::string::npos && line.find(kOptionMarker) != std::string::npos) {
      scanOptionLine(line, settings);
      continue;
    }
    if (line.find(kEnumEnd) != std::string::npos) break;
  }

  const std::size_t count = materials.size();
  messages.push_back(std::string("^") + (count > 0 ? '0' : '1') +
                     "materials found: " + std::to_string(count));
}

void VennatMaterialList::scanOptionLine(const std::string& line, const Configuration& settings) {
  const std::size_t value = line.find("value=");
  // The start skips the six characters of value= and its opening quote; with no value= the start
  // is the line's end and the code is 0.
  const uint32_t code = parseCode(line, value == std::string::npos ? line.size() : value + 7);

  // A line that lacks the name attribute, the end of the name or the closing tag is dropped.
  const std::size_t nameAttr = line.find("\" name=");
  // Eight characters past the match skip the seven of `" name=` plus the name's opening quote.
  if (nameAttr == std::string::npos || nameAttr + 8 > line.size()) return;
  const std::size_t nameBegin = nameAttr + 8;
  const std::size_t nameEnd = line.find("\">", nameBegin);
  if (nameEnd == std::string::npos) return;
  const std::size_t textBegin = nameEnd + 2;
  const std::size_t textEnd = line.find("</option>", textBegin);
  if (textEnd == std::string::npos) return;

  const std::string name = line.substr(nameBegin, nameEnd - nameBegin);
  std::string text = line.substr(textBegin, textEnd - textBegin);

  for (const std::string& ignore : settings.MatScanIgnore)
    if (text.find(ignore) != std::string::npos) return;

  // Only the first prefix in the settings' order that matches is removed.
  for (const std::string& prefix : settings.MatScanPrefix) {
    if (startsWith(text, prefix)) {
      text.erase(0, prefix.size());
      break;
    }
  }
  const std::size_t firstNonBlank = text.find_first_not_of(' ');
  text.erase(0, firstNonBlank == std::string::npos ? text.size() : firstNonBlank);

  // A later option with the same name replaces the earlier entry, yet both get an "added" message.
  materials[name] = VennatMaterial{code, text, name};
  messages.push_back("^4added: " + name + " => '" + text + "'");
}

uint32_t VennatMaterialList::getMaterialCode(const std::string& name) const {
  const auto found = materials.find(name);
  // An entry whose code is 0 gives the same result as a name that is not there.
  return found == materials.end() ? 0 : found->second.materialCode;
}

}  // namespace Vennatrope

#pragma once
// Helpers shared by the NIF tests.

#include <cstdint>
#include <string>
#include <vector>

#include "nif/Nif.h"

namespace nif_test {

std::vector<uint8_t> ReadBytes(const std::string& path);
// Every *.nif file of a folder, sorted.
std::vector<std::string> NifFilesIn(const std::string& folder);
// All blocks of a file as text: type and every field value, links as block indices.
std::string DumpAll(const nif::NifFile& f);
// Runs fn and returns the NifError message it throws ("" when it throws none).
template <class Fn>
std::string ErrorOf(Fn&& fn) {
  try {
    fn();
  } catch (const nif::NifError& e) {
    return e.what();
  }
  return "";
}

}  // namespace nif_test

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
// The blocks the root reaches, in the order the writer lists them, as text: type and every field
// value, links as places in that order. Equal for two files that hold the same blocks in any order.
std::string WalkDump(const nif::NifFile& f);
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

// A NIF file put together from raw parts, for files the writer would never produce.
struct RawNif {
  std::vector<std::string> typeNames;
  std::vector<uint16_t> blockTypes;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::string> strings;
  std::vector<int32_t> roots{0};
};
std::vector<uint8_t> Assemble(const RawNif& n);
// Fields of a NiNode-like block: name index, children, collision object (-1 = none).
std::vector<uint8_t> NodeBytes(int32_t name, const std::vector<int32_t>& children, int32_t collision = -1);

// Little-endian reads and writes at a byte offset.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);

}  // namespace nif_test

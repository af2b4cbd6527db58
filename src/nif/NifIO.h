#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nif/NiObject.h"

namespace nif {

constexpr unsigned VER_20_2_0_7 = 0x14020007;

enum EndianType { ENDIAN_BIG = 0, ENDIAN_LITTLE = 1 };

// Header values of a file. The defaults are the one version this layer reads and writes:
// Skyrim LE, NIF 20.2.0.7, user version 12, user version 2 (BS version) 83, little-endian.
// creator / exportInfo1 / exportInfo2 are the BS header's author, process-script and
// export-script texts (at most 254 bytes each).
struct NifInfo {
  unsigned version = VER_20_2_0_7;
  unsigned userVersion = 12;
  unsigned userVersion2 = 83;
  EndianType endian = ENDIAN_LITTLE;
  std::string creator;
  std::string exportInfo1;
  std::string exportInfo2;

  NifInfo() = default;
  NifInfo(unsigned version_, unsigned userVersion_, unsigned userVersion2_)
      : version(version_), userVersion(userVersion_), userVersion2(userVersion2_) {}
};

// Everything read from one file.
struct NifFile {
  NifInfo info;
  std::vector<Ref<NiObject>> blocks;  // file order; blocks[i]->GetBlockIndex() == i
  std::vector<int32_t> roots;         // the footer's root list
  Ref<NiObject> root;                 // the scene root (see ReadNifTree)
  // Where the parts of the file start (for tools and tests).
  std::vector<uint32_t> blockOffsets;  // each block
  uint32_t typeNamesOffset = 0;        // "Num Block Types"
  uint32_t typeIndexOffset = 0;        // "Block Type Index"
  uint32_t blockSizeOffset = 0;        // "Block Size"
  uint32_t stringsOffset = 0;          // "Num Strings"
  uint32_t footerOffset = 0;
  // One line for each block with string indices past the end of the string table (they read as
  // empty texts and are written back unchanged), e.g. "block 1 (NiTriShape) at byte 245, field
  // "Name": string index 2 is outside the string table (2 entries)", with "; N more in the block"
  // when it holds more.
  std::vector<std::string> outsideStringIndices;
};

// Reads a file. Throws NifError naming the block index, type and byte offset for malformed
// content, naming the found and the supported version for other versions, and naming the bytes
// the header claims and those the file holds when its blocks reach past the end of the file.
// Only as much of the file is read as the reader needs (see ReadNifFileFrom).
NifFile ReadNifFile(const std::string& path);
NifFile ReadNifFileFromMemory(const void* data, size_t size);
// The same from the first `size` bytes of a file of `fileSize` bytes: as many as NifFileExtent asks
// for give the verdict on the whole file.
NifFile ReadNifFileFromMemory(const void* data, size_t size, uint64_t fileSize);

// How many of a file's first bytes the reader needs to give the verdict it gives on the whole file
// (at most `fileSize`), from the first `size` of them: the header's counts tell where the footer ends,
// a header whose blocks reach past `fileSize` is refused from the header alone, and a file that is
// not a supported NIF is refused from its start. A result above `size` means those bytes are too few
// to tell; read on to at least that many and ask again.
uint64_t NifFileExtent(const void* data, size_t size, uint64_t fileSize);

// Makes `bytes` the file's first `length` bytes, reading on from where it ends, or all of the file
// when it is shorter or ends early; throws on a failed read.
using ReadUpTo = std::function<void(std::vector<uint8_t>& bytes, uint64_t length)>;

// Reads a file of `fileSize` bytes through `readUpTo` as far as NifFileExtent says the reader needs,
// never the whole of a huge file whose header is false, and reads what it got.
NifFile ReadNifFileFrom(uint64_t fileSize, const ReadUpTo& readUpTo);

// Reads a file and returns its scene root: the first scene object (NiAVObject) of the file
// followed up through its parents, or the first block when the file has no scene object.
Ref<NiObject> ReadNifTree(const std::string& path, NifInfo* info = nullptr);
Ref<NiObject> ReadNifTreeFromMemory(const void* data, size_t size, NifInfo* info = nullptr);

// Writes `root` and every block it reaches through refs (ptrs to blocks not written become
// -1), in the order game files list them, wherever the blocks were read or made: depth first
// from the root over each block's refs in field order, a Havok block ("bhk...") after the
// blocks it references and any other block before them, a constraint after the written bodies it
// joins, a block reached again in its first place. A file read in that order writes back
// unchanged. The root's file keeps its string table as read (strings from elsewhere are appended
// in the order the blocks first use them; an index it had past the table's end is kept, or
// becomes the empty text it reads as once appended entries reach it); the footer lists the root
// alone. The file is replaced only once
// the whole content is ready. Throws NifError for other versions, reference cycles, counts that
// disagree with their lists, and failed writes.
void WriteNifTree(const std::string& path, const Ref<NiObject>& root, const NifInfo& info = NifInfo());
std::vector<uint8_t> WriteNifTreeToMemory(const Ref<NiObject>& root, const NifInfo& info = NifInfo());

// "Skyrim LE NIF 20.2.0.7, user version 12, BS version 83"
std::string SupportedVersionText();

}  // namespace nif

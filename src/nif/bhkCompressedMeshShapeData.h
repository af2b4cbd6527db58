#pragma once

#include <cstdint>
#include <vector>

#include "nif/Types.h"
#include "nif/bhkRefObject.h"

namespace nif {

// Chunk material entry ("Skyrim Material", and the 4-byte havok filter read as one
// little-endian number: layer in the low byte, flags next, group in the high half).
struct bhkCMSDMaterial {
  uint32_t skyrimMaterial = 0;
  uint32_t unknownInteger = 0;
};

struct bhkCMSDTransform {
  Vector4 translation;
  Quaternion rotation;
};

struct bhkCMSDBigTris {
  uint16_t triangle1 = 0, triangle2 = 0, triangle3 = 0;  // indices into the big vertices
  uint32_t unknownInt1 = 0;                              // material index
  uint16_t unknownShort1 = 0;                            // welding info
};

// Counts go with their lists: numVertices counts 16-bit values (three per vertex) and must
// equal vertices.size() (a multiple of 3); numIndices, numStrips and numIndices2 equal the
// sizes of indices, strips and indices2 (the welding info).
struct bhkCMSDChunk {
  Vector4 translation;
  uint32_t materialIndex = 0;
  uint16_t unknownShort1 = 0;  // reference
  uint16_t transformIndex = 0;
  uint32_t numVertices = 0;
  std::vector<uint16_t> vertices;
  uint32_t numIndices = 0;
  std::vector<uint16_t> indices;
  uint32_t numStrips = 0;
  std::vector<uint16_t> strips;
  uint32_t numIndices2 = 0;
  std::vector<uint16_t> indices2;
};

// The compressed mesh data block. A scalar setter stores only its field (a count setter
// does not resize its list); a list getter returns the block's list; a list setter stores a
// copy, sets the matching count to the list's length and returns that count. Counts and
// lists that disagree when the tree is written make WriteNifTree throw.
class bhkCompressedMeshShapeData : public bhkRefObject {
 public:
  bhkCompressedMeshShapeData();

  virtual uint32_t GetBitsPerIndex() const;
  virtual void SetBitsPerIndex(uint32_t v);
  virtual uint32_t GetBitsPerWIndex() const;
  virtual void SetBitsPerWIndex(uint32_t v);
  virtual uint32_t GetMaskWIndex() const;
  virtual void SetMaskWIndex(uint32_t v);
  virtual uint32_t GetMaskIndex() const;
  virtual void SetMaskIndex(uint32_t v);
  virtual float GetError() const;
  virtual void SetError(float v);
  virtual Vector4 GetBoundsMin() const;
  virtual void SetBoundsMin(const Vector4& v);
  virtual Vector4 GetBoundsMax() const;
  virtual void SetBoundsMax(const Vector4& v);
  virtual uint32_t GetNumMaterials() const;
  virtual void SetNumMaterials(uint32_t n);
  virtual const std::vector<bhkCMSDMaterial>& GetChunkMaterials() const;
  virtual uint32_t SetChunkMaterials(const std::vector<bhkCMSDMaterial>& list);
  virtual uint32_t GetNumTransforms() const;
  virtual void SetNumTransforms(uint32_t n);
  virtual const std::vector<bhkCMSDTransform>& GetChunkTransforms() const;
  virtual uint32_t SetChunkTransforms(const std::vector<bhkCMSDTransform>& list);
  virtual uint32_t GetNumBigVerts() const;
  virtual void SetNumBigVerts(uint32_t n);
  virtual const std::vector<Vector4>& GetBigVerts() const;
  virtual uint32_t SetBigVerts(const std::vector<Vector4>& list);
  virtual uint32_t GetNumBigTris() const;
  virtual void SetNumBigTris(uint32_t n);
  virtual const std::vector<bhkCMSDBigTris>& GetBigTris() const;
  virtual uint32_t SetBigTris(const std::vector<bhkCMSDBigTris>& list);
  virtual uint32_t GetNumChunks() const;
  virtual void SetNumChunks(uint32_t n);
  virtual const std::vector<bhkCMSDChunk>& GetChunks() const;
  // Throws NifError for a chunk whose counts disagree with its lists.
  virtual uint32_t SetChunks(const std::vector<bhkCMSDChunk>& list);

 protected:
  explicit bhkCompressedMeshShapeData(const Type& t) : bhkRefObject(t) {}
  friend struct detail::Factory;

 private:
  // The lists as last read from the fields, refreshed by each getter call.
  mutable std::vector<bhkCMSDMaterial> m_materials;
  mutable std::vector<bhkCMSDTransform> m_transforms;
  mutable std::vector<Vector4> m_bigVerts;
  mutable std::vector<bhkCMSDBigTris> m_bigTris;
  mutable std::vector<bhkCMSDChunk> m_chunks;
};

}  // namespace nif

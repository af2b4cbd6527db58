#pragma once

#include "kit/hkpShape.h"
#include "kit/hkpShapeContainer.h"
#include "kit/hkpWeldingUtility.h"

// A shape whose children are addressed by keys; it is its own container.
class hkpShapeCollection : public hkpShape, public hkpShapeContainer {
 public:
  enum CollectionType : hkUint8 {
    COLLECTION_LIST = 0,
    COLLECTION_EXTENDED_MESH = 1,
    COLLECTION_TRISAMPLED_HEIGHTFIELD = 2,
    COLLECTION_USER = 3,
    COLLECTION_SIMPLE_MESH = 4,
    COLLECTION_MESH_SHAPE = 5,
    COLLECTION_COMPRESSED_MESH = 6,
    COLLECTION_MAX = 7,
  };

  hkpShapeCollection(hkpShapeType type, CollectionType collectionType)
      : hkpShape(type), m_collectionType(collectionType) {}

  const hkpShapeContainer* getContainer() const override { return this; }
  bool isWeldingEnabled() const override { return !m_disableWelding; }
  // Largest projection of the children on the direction.
  float getMaximumProjection(const hkVector4& direction) const override;

  // Welding storage; collections that keep no welding information ignore these.
  virtual void initWeldingInfo(hkpWeldingUtility::WeldingType type);
  virtual void setWeldingInfo(hkpShapeKey key, hkUint16 info);

  bool m_disableWelding = false;
  CollectionType m_collectionType;
};

// The records of one node of the split tree.
#pragma once

#include "collide/mopp/MoppPrimitiveRecord.h"

struct MoppPrimitiveRange {
  MoppPrimitiveRecord* m_first = nullptr;
  int m_count = 0;
  // Free record slots right after the records, for copies made when a cut splits a primitive.
  int m_spareBudget = 0;
};

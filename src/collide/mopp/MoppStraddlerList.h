// Records of one sweep whose extent still reaches the current cut plane, largest max first.
#pragma once

#include "collide/mopp/MoppPrimitiveRecord.h"

struct MoppStraddlerList {
  int m_count = 0;
  int m_capacity = 0;
  MoppPrimitiveRecord** m_entries = nullptr;
  // The entry that left the list most recently; it may still give a clean cut.
  MoppPrimitiveRecord* m_lastRemoved = nullptr;

  void clear() {
    m_count = 0;
    m_lastRemoved = nullptr;
  }

  // Drops every entry that ends below the plane, smallest max first.
  void removeBelow(float plane) {
    while (m_count > 0 && m_entries[m_count - 1]->m_max < plane) m_lastRemoved = m_entries[--m_count];
  }

  void removeLast() { m_lastRemoved = m_entries[--m_count]; }

  // Inserts after every entry whose max is not below the record's.
  void insertByMax(MoppPrimitiveRecord* record) {
    int pos = m_count;
    while (pos > 0 && m_entries[pos - 1]->m_max < record->m_max) {
      m_entries[pos] = m_entries[pos - 1];
      --pos;
    }
    m_entries[pos] = record;
    ++m_count;
  }
};

#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kit/hkBaseTypes.h"
#include "kit/hkCheck.h"
#include "kit/hkLargeBlocks.h"

// Growable array: data, 32-bit size and 32-bit capacity. The capacity's top bit marks a buffer the
// array does not own (an in-place buffer or a caller's one); such a buffer is never freed, and the
// array moves to heap memory when it needs more room. Full, it grows to twice its size (1 when empty).
// Copies are deep.
template <typename T>
class hkArray {
 public:
  static constexpr hkUint32 DONT_DEALLOCATE_FLAG = 0x80000000u;
  static constexpr hkUint32 CAPACITY_MASK = 0x3fffffffu;

  hkArray() = default;
  explicit hkArray(int size) { setSize(size); }
  hkArray(int size, const T& fill) { setSize(size, fill); }
  hkArray(const hkArray& other) { copyFrom(other); }
  hkArray(hkArray&& other) noexcept { moveFrom(other); }
  ~hkArray() { clearAndDeallocate(); }

  hkArray& operator=(const hkArray& other) {
    if (this != &other) {
      clear();
      copyFrom(other);
    }
    return *this;
  }
  hkArray& operator=(hkArray&& other) noexcept {
    if (this != &other) {
      clearAndDeallocate();
      moveFrom(other);
    }
    return *this;
  }

  int getSize() const { return m_size; }
  int getCapacity() const { return int(m_capacityAndFlags & CAPACITY_MASK); }
  hkUint32 getCapacityAndFlags() const { return m_capacityAndFlags; }
  bool isEmpty() const { return m_size == 0; }
  bool ownsBuffer() const { return (m_capacityAndFlags & DONT_DEALLOCATE_FLAG) == 0; }

  T& operator[](int i) {
    HK_CHECK(i >= 0 && i < m_size);
    return m_data[i];
  }
  const T& operator[](int i) const {
    HK_CHECK(i >= 0 && i < m_size);
    return m_data[i];
  }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }
  T* getData() { return m_data; }
  const T* getData() const { return m_data; }
  T& back() {
    HK_CHECK(m_size > 0);
    return m_data[m_size - 1];
  }
  const T& back() const {
    HK_CHECK(m_size > 0);
    return m_data[m_size - 1];
  }

  void pushBack(const T& value) {
    if (m_size == getCapacity()) {
      T copy(value);  // value may live inside this array
      reserve(m_size + 1);
      new (m_data + m_size) T(std::move(copy));
    } else {
      new (m_data + m_size) T(value);
    }
    ++m_size;
  }
  void pushBack(T&& value) {
    if (m_size == getCapacity()) {
      T moved(std::move(value));
      reserve(m_size + 1);
      new (m_data + m_size) T(std::move(moved));
    } else {
      new (m_data + m_size) T(std::move(value));
    }
    ++m_size;
  }
  // Appends a value-initialised element and returns it.
  T& expandOne() {
    reserve(m_size + 1);
    new (m_data + m_size) T();
    return m_data[m_size++];
  }
  // Appends n value-initialised elements and returns the first of them.
  T* expandBy(int n) {
    int old = m_size;
    setSize(m_size + n);
    return m_data + old;
  }
  void append(const T* values, int n) {
    if (n <= 0) return;
    if (values >= m_data && values < m_data + m_size) {
      hkArray copy;
      copy.append(values, n);
      append(copy.begin(), n);
      return;
    }
    reserve(m_size + n);
    for (int i = 0; i < n; ++i) new (m_data + m_size + i) T(values[i]);
    m_size += n;
  }
  void popBack(int n = 1) {
    for (int i = 0; i < n && m_size > 0; ++i) m_data[--m_size].~T();
  }

  // New elements are value-initialised (zero for plain numbers).
  void setSize(int n) {
    if (n < 0) n = 0;
    reserve(n);
    for (int i = m_size; i < n; ++i) new (m_data + i) T();
    for (int i = n; i < m_size; ++i) m_data[i].~T();
    m_size = n;
  }
  void setSize(int n, const T& fill) {
    if (n < 0) n = 0;
    const T copy(fill);  // fill may live inside this array
    reserve(n);
    for (int i = m_size; i < n; ++i) new (m_data + i) T(copy);
    for (int i = n; i < m_size; ++i) m_data[i].~T();
    m_size = n;
  }

  // Grows the capacity to the larger of n and twice the current capacity when it is below n.
  void reserve(int n) {
    int cap = getCapacity();
    if (cap >= n) return;
    long long doubled = 2LL * cap;
    long long target = doubled > n ? doubled : n;
    if (target > CAPACITY_MASK) target = n;
    reallocate(int(target));
  }
  // Grows the capacity to exactly n when it is below n.
  void reserveExactly(int n) {
    if (getCapacity() < n) reallocate(n);
  }

  void insertAt(int index, const T& value) {
    HK_CHECK(index >= 0 && index <= m_size);
    T copy(value);
    reserve(m_size + 1);
    if (index >= m_size) {
      new (m_data + m_size) T(std::move(copy));
    } else {
      new (m_data + m_size) T(std::move(m_data[m_size - 1]));
      for (int i = m_size - 1; i > index; --i) m_data[i] = std::move(m_data[i - 1]);
      m_data[index] = std::move(copy);
    }
    ++m_size;
  }
  void insertAt(int index, const T* values, int n) {
    HK_CHECK(index >= 0 && index <= m_size);
    if (n <= 0) return;
    hkArray tail;
    tail.append(m_data + index, m_size - index);
    hkArray inserted;
    inserted.append(values, n);
    setSize(index);
    append(inserted.begin(), n);
    append(tail.begin(), tail.getSize());
  }
  // Removes element i by moving the last element into its place (order not kept).
  void removeAt(int index) {
    HK_CHECK(index >= 0 && index < m_size);
    if (index != m_size - 1) m_data[index] = std::move(m_data[m_size - 1]);
    m_data[--m_size].~T();
  }
  // Removes n elements from index on, keeping the order of the rest.
  void removeAtAndCopy(int index, int n = 1) {
    HK_CHECK(index >= 0 && n >= 0 && n <= m_size - index);
    for (int i = index; i + n < m_size; ++i) m_data[i] = std::move(m_data[i + n]);
    popBack(n);
  }
  int indexOf(const T& value) const {
    for (int i = 0; i < m_size; ++i)
      if (m_data[i] == value) return i;
    return -1;
  }

  void clear() {
    for (int i = 0; i < m_size; ++i) m_data[i].~T();
    m_size = 0;
  }
  void clearAndDeallocate() {
    clear();
    if (ownsBuffer() && m_data) freeBuffer(m_data, getCapacity());
    m_data = nullptr;
    m_capacityAndFlags = 0;
  }
  // Shrinks the capacity to the size (an unowned buffer is left as it is).
  void optimizeCapacity() {
    if (!ownsBuffer() || getCapacity() == m_size) return;
    if (m_size == 0) {
      clearAndDeallocate();
      return;
    }
    reallocate(m_size);
  }

  // Uses a caller's buffer (not owned, never freed) holding size live elements.
  void setDataUnowned(T* buffer, int size, int capacity) {
    HK_CHECK(size >= 0 && size <= capacity && hkUint32(capacity) <= CAPACITY_MASK);
    clearAndDeallocate();
    m_data = buffer;
    m_size = size;
    m_capacityAndFlags = hkUint32(capacity) | DONT_DEALLOCATE_FLAG;
  }

  void swap(hkArray& other) {
    // Unowned buffers cannot change hands safely: fall back to element moves.
    if (!ownsBuffer() || !other.ownsBuffer()) {
      hkArray tmp(std::move(other));
      other = std::move(*this);
      *this = std::move(tmp);
      return;
    }
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacityAndFlags, other.m_capacityAndFlags);
  }

 protected:
  // Large blocks are aligned as the C heap aligns.
  static constexpr bool kLarge = alignof(T) <= alignof(std::max_align_t);
  static T* allocBuffer(int n) {
    const size_t bytes = sizeof(T) * size_t(n);
    if (kLarge && bytes >= hkLargeBlocks::kMinBytes) return static_cast<T*>(hkLargeBlocks::allocate(bytes));
    return static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
  }
  static void freeBuffer(T* p, int n) {
    const size_t bytes = sizeof(T) * size_t(n);
    if (kLarge && bytes >= hkLargeBlocks::kMinBytes) return hkLargeBlocks::release(p, bytes);
    ::operator delete(p, std::align_val_t(alignof(T)));
  }

  void reallocate(int capacity) {
    T* fresh = capacity > 0 ? allocBuffer(capacity) : nullptr;
    for (int i = 0; i < m_size; ++i) {
      new (fresh + i) T(std::move(m_data[i]));
      m_data[i].~T();
    }
    if (ownsBuffer() && m_data) freeBuffer(m_data, getCapacity());
    m_data = fresh;
    m_capacityAndFlags = hkUint32(capacity);
  }
  void copyFrom(const hkArray& other) {
    if (getCapacity() < other.m_size) {
      if (ownsBuffer() && m_data) freeBuffer(m_data, getCapacity());
      m_data = allocBuffer(other.m_size);
      m_capacityAndFlags = hkUint32(other.m_size);
    }
    for (int i = 0; i < other.m_size; ++i) new (m_data + i) T(other.m_data[i]);
    m_size = other.m_size;
  }
  void moveFrom(hkArray& other) {
    if (other.ownsBuffer()) {
      m_data = other.m_data;
      m_size = other.m_size;
      m_capacityAndFlags = other.m_capacityAndFlags;
      other.m_data = nullptr;
      other.m_size = 0;
      other.m_capacityAndFlags = 0;
    } else {
      if (other.m_size > 0) {
        m_data = allocBuffer(other.m_size);
        m_capacityAndFlags = hkUint32(other.m_size);
      }
      for (int i = 0; i < other.m_size; ++i) new (m_data + i) T(std::move(other.m_data[i]));
      m_size = other.m_size;
      other.clear();
    }
  }

  T* m_data = nullptr;
  int m_size = 0;
  hkUint32 m_capacityAndFlags = 0;
};

// Array with room for N elements inside the object; it moves to the heap only when it needs more.
template <typename T, int N>
class hkInplaceArray : public hkArray<T> {
 public:
  hkInplaceArray() { this->setDataUnowned(reinterpret_cast<T*>(m_storage), 0, N); }
  hkInplaceArray(const hkInplaceArray& other) : hkInplaceArray() {
    this->append(other.begin(), other.getSize());
  }
  ~hkInplaceArray() { this->clearAndDeallocate(); }
  hkInplaceArray& operator=(const hkInplaceArray& other) {
    hkArray<T>::operator=(other);
    return *this;
  }
  bool wasReallocated() const { return this->m_data != reinterpret_cast<const T*>(m_storage); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T) * N];
};

// Shrinks an array's capacity to its size.
template <typename T>
inline void reduceArrayCapacity(hkArray<T>& array) {
  array.optimizeCapacity();
}

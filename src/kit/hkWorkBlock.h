// Holder of one block of working memory.
#pragma once

// A block from the calling thread's memory (hkMemoryRouter), given back when the holder goes, also
// when an exception passes. An empty holder owns nothing.
class hkWorkBlock {
 public:
  enum Source {
    TEMPORARY,  // last-in-first-out scratch memory: blocks go back in the reverse order of their taking
    HEAP,
  };

  hkWorkBlock() = default;
  // Throws std::bad_alloc.
  hkWorkBlock(int numBytes, Source source);
  hkWorkBlock(hkWorkBlock&& other) noexcept;
  hkWorkBlock& operator=(hkWorkBlock&& other) noexcept;
  hkWorkBlock(const hkWorkBlock&) = delete;
  hkWorkBlock& operator=(const hkWorkBlock&) = delete;
  ~hkWorkBlock() { reset(); }

  void reset();
  void* get() const { return m_data; }
  int getSize() const { return m_size; }

 private:
  void* m_data = nullptr;
  int m_size = 0;
  Source m_source = TEMPORARY;
};

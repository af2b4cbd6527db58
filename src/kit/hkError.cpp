/*
 * Keeps one process-wide report state: the installed callback with its object, and the set of
 * switched-off ids, all behind one recursive lock. report checks the id, formats the text into a
 * stack buffer and calls the callback while still holding the lock, so two callbacks never run at
 * once. The lock has to be recursive because report calls isEnabled, which takes the lock again.
 * hkErrStream appends printf-formatted pieces to its fixed buffer and cuts off silently once the
 * buffer is full.
 */
#include "kit/hkError.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

// Reports may come from the threads of parallel work: one lock keeps the state and the callback
// to one report at a time.
struct ReportState {
  std::recursive_mutex lock;
  hkErrorReportFunction function = nullptr;
  void* object = nullptr;
  std::set<int> disabled;
};

// A function-local static is built on first use, so reports and switches work before any start-up
// and from any thread.
ReportState& state() {
  static ReportState s;
  return s;
}

}  // namespace

void hkError::setReportFunction(hkErrorReportFunction function, void* object) {
  std::lock_guard<std::recursive_mutex> hold(state().lock);
  state().function = function;
  state().object = object;
}

hkErrorReportFunction hkError::getReportFunction() {
  std::lock_guard<std::recursive_mutex> hold(state().lock);
  return state().function;
}

const char* hkError::levelName(Message level) {
  switch (level) {
    case MESSAGE_REPORT:
      return "Report";
    case MESSAGE_WARNING:
      return "Warning";
    case MESSAGE_ASSERT:
      return "Assert";
    case MESSAGE_ERROR:
      return "Error";
  }
  // Reached only for a value outside the enum, such as one cast from an int.
  return "Report";
}

void hkError::report(Message level, int id, const char* text, const char* file, int line) {
  ReportState& s = state();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // A switched-off id gives nothing even with a function installed.
  if (!isEnabled(id)) return;
  if (!s.function) return;
  // snprintf cuts the text at MAX_TEXT characters plus the terminator, so an over-long report also
  // loses its trailing newline.
  char buffer[MAX_TEXT + 1];
  if (file) {
    std::snprintf(buffer, sizeof(buffer), "%s(%d): [0x%08X] %s : %s\n", file, line, unsigned(id),
                  levelName(level), text ? text : "");
  } else {
    std::snprintf(buffer, sizeof(buffer), "%s\n", text ? text : "");
  }
  s.function(buffer, s.object);
}

void hkError::setEnabled(int id, bool enabled) {
  std::lock_guard<std::recursive_mutex> hold(state().lock);
  // Erasing an absent id or inserting a present one has no effect, so repeated calls leave the
  // same set.
  if (enabled)
    state().disabled.erase(id);
  else
    state().disabled.insert(id);
}

bool hkError::isEnabled(int id) {
  std::lock_guard<std::recursive_mutex> hold(state().lock);
  return state().disabled.count(id) == 0;
}

void hkError::enableAll() {
  std::lock_guard<std::recursive_mutex> hold(state().lock);
  state().disabled.clear();
}

void hkErrStream::appendFormatted(const char* format, ...) {
  // With 511 characters held only the terminator's byte is left, so further appends are dropped.
  if (m_length >= CAPACITY - 1) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(m_buffer + m_length, size_t(CAPACITY - m_length), format, args);
  va_end(args);
  // vsnprintf returns the length it would have written, not what fit: with 500 held and a
  // 20-character piece it gets 12 bytes, writes 11 characters, returns 20, and the clamp below
  // turns 520 into 511, matching the buffer.
  if (n < 0) return;
  m_length += n;
  if (m_length > CAPACITY - 1) m_length = CAPACITY - 1;
}

hkErrStream& hkErrStream::operator<<(const char* s) {
  appendFormatted("%s", s ? s : "");
  return *this;
}
hkErrStream& hkErrStream::operator<<(char c) {
  appendFormatted("%c", c);
  return *this;
}
hkErrStream& hkErrStream::operator<<(int v) {
  appendFormatted("%d", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(unsigned v) {
  appendFormatted("%u", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(long v) {
  appendFormatted("%ld", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(unsigned long v) {
  appendFormatted("%lu", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(long long v) {
  appendFormatted("%lld", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(unsigned long long v) {
  appendFormatted("%llu", v);
  return *this;
}
hkErrStream& hkErrStream::operator<<(float v) {
  appendFormatted("%f", double(v));
  return *this;
}
hkErrStream& hkErrStream::operator<<(double v) {
  appendFormatted("%f", v);
  return *this;
}

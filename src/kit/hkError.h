#pragma once

#include "kit/hkBaseTypes.h"

// Receives every finished report text; object is the pointer given with the function.
typedef int (*hkErrorReportFunction)(const char* text, void* object);

// Report channel. A report has a 32-bit id, a level, a text and a source location; the installed
// function receives "<file>(<line>): [0x<ID>] <Level> : <text>\n", or "<text>\n" when no file is
// given, cut to 2047 characters. Ids can be switched off and back on.
class hkError {
 public:
  enum Message { MESSAGE_REPORT = 0, MESSAGE_WARNING = 1, MESSAGE_ASSERT = 2, MESSAGE_ERROR = 3 };
  static constexpr int MAX_TEXT = 2047;

  static void setReportFunction(hkErrorReportFunction function, void* object);
  static hkErrorReportFunction getReportFunction();

  static void report(Message level, int id, const char* text, const char* file, int line);

  static void setEnabled(int id, bool enabled);
  static bool isEnabled(int id);
  // Switches every id back on.
  static void enableAll();

  static const char* levelName(Message level);
};

// Composes a report text in a 512-byte buffer: "%d"/"%u" for integers, "%f" for floats.
class hkErrStream {
 public:
  static constexpr int CAPACITY = 512;

  hkErrStream() { m_buffer[0] = 0; }
  hkErrStream& operator<<(const char* s);
  hkErrStream& operator<<(char c);
  hkErrStream& operator<<(int v);
  hkErrStream& operator<<(unsigned v);
  hkErrStream& operator<<(long v);
  hkErrStream& operator<<(unsigned long v);
  hkErrStream& operator<<(long long v);
  hkErrStream& operator<<(unsigned long long v);
  hkErrStream& operator<<(float v);
  hkErrStream& operator<<(double v);
  const char* c_str() const { return m_buffer; }
  int length() const { return m_length; }

 private:
  void appendFormatted(const char* format, ...);
  char m_buffer[CAPACITY];
  int m_length = 0;
};

#define HK_REPORT_AT(LEVEL, ID, FILE, LINE, TEXT)                            \
  do {                                                                       \
    if (hkError::isEnabled(int(ID))) {                                       \
      hkErrStream hkErrStreamText_;                                          \
      hkErrStreamText_ << TEXT;                                              \
      hkError::report(LEVEL, int(ID), hkErrStreamText_.c_str(), FILE, LINE); \
    }                                                                        \
  } while (0)

#define HK_WARN_AT(ID, FILE, LINE, TEXT) HK_REPORT_AT(hkError::MESSAGE_WARNING, ID, FILE, LINE, TEXT)
#define HK_WARN(ID, TEXT) HK_WARN_AT(ID, __FILE__, __LINE__, TEXT)
#define HK_REPORT(ID, TEXT) HK_REPORT_AT(hkError::MESSAGE_REPORT, ID, __FILE__, __LINE__, TEXT)

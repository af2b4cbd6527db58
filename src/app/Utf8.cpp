/*
 * Copies text sequence by sequence. Each well-formed UTF-8 sequence is kept as it is. Each byte
 * that starts none is replaced, and the scan resumes at the next byte, so the output is always
 * valid UTF-8.
 */
#include "app/Utf8.h"

namespace Vennatrope {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `i`, 0 when there is none.
size_t sequenceLength(const std::string& s, size_t i) {
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  size_t length;
  // Only the second byte has tightened bounds; the later ones always take 0x80 to 0xBF.
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;   // overlong
    if (b0 == 0xED) high = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;   // overlong
    if (b0 == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char b = static_cast<unsigned char>(s[i + k]);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return 0;
  }
  return length;
}

}  // namespace

std::string toValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t length = sequenceLength(text, i);
    // Only the offending byte is consumed. A three-byte lead followed by just one valid
    // continuation byte gives two replacements: the lead is rejected here, and the lone
    // continuation byte is then rejected as a lead.
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace Vennatrope

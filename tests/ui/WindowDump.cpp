/*
 * Reads screen pictures of windows taken with xwd and compares what they show. readXwd turns a 24-
 * or 32-bit XWD file into a wxImage plus the window's screen origin. pixelsIn, logTextArea and
 * timesShown then work in screen coordinates, subtracting that origin to find pixels in the image.
 */
#include "WindowDump.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TempDir.h"

namespace Vennatrope {

namespace {

// XWD header fields are 32-bit big-endian words; each byte is read as unsigned so it cannot
// sign-extend into the bits above it.
uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The shift that brings a colour mask down to bit 0, e.g. 0x00FF0000 gives 16; a zero mask gives
// 0.
int lowestBit(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

}  // namespace

// Title and path go between single quotes for the shell; any nonzero status from the shell or xwd
// gives false.
bool dumpWindow(const std::string& title, const std::string& path) {
  const std::string command = "xwd -silent -name '" + title + "' -out '" + path + "'";
  return std::system(command.c_str()) == 0;
}

bool readXwd(const std::string& xwdPath, WindowDump& dump) {
  const std::string d = tess_test::readFile(xwdPath);
  // A shorter file cannot hold the fixed header fields read here, the last of which is at offset
  // 92.
  if (d.size() < 100) return false;
  const uint32_t headerSize = bigEndian(d, 0), format = bigEndian(d, 8), width = bigEndian(d, 16),
                 height = bigEndian(d, 20), byteOrder = bigEndian(d, 28), bitsPerPixel = bigEndian(d, 44),
                 bytesPerLine = bigEndian(d, 48), red = bigEndian(d, 56), green = bigEndian(d, 60),
                 blue = bigEndian(d, 64), colours = bigEndian(d, 76);
  // Pixel data begins after the header and a colour map of 12 bytes per entry.
  const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 ||
      pixels + size_t(bytesPerLine) * height > d.size())
    return false;
  wxImage image(static_cast<int>(width), static_cast<int>(height));
  const size_t step = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t p = 0;
      for (size_t i = 0; i < step; ++i) {
        const uint32_t byte = static_cast<unsigned char>(d[pixels + y * bytesPerLine + x * step + i]);
        // Byte order 0 makes the first byte the lowest; otherwise the first byte is the highest of
        // the pixel's bytes.
        p |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
      }
      // With red mask 0x00FF0000 and pixel 0x00123456, red is 0x12.
      image.SetRGB(int(x), int(y), (p & red) >> lowestBit(red), (p & green) >> lowestBit(green),
                   (p & blue) >> lowestBit(blue));
    }
  dump.image = image;
  // Read as signed, so a window partly off the top or left edge keeps a negative origin.
  dump.origin = wxPoint(static_cast<int32_t>(bigEndian(d, 88)), static_cast<int32_t>(bigEndian(d, 92)));
  return true;
}

bool xwdToPng(const std::string& xwdPath, const std::string& pngPath) {
  WindowDump dump;
  if (!readXwd(xwdPath, dump)) return false;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return dump.image.SaveFile(wxString::FromUTF8(pngPath.c_str()), wxBITMAP_TYPE_PNG);
}

std::vector<Rgb> pixelsIn(const WindowDump& dump, const wxRect& screen) {
  // Example: origin (100,50) and screen rect (110,60,4,2) give image rect (10,10,4,2) and 8
  // pixels; a rect outside the image yields none.
  const wxRect shown =
      wxRect(screen.GetPosition() - dump.origin, screen.GetSize()).Intersect(wxRect(dump.image.GetSize()));
  std::vector<Rgb> pixels;
  for (int y = shown.y; y < shown.GetBottom() + 1; ++y)
    for (int x = shown.x; x < shown.GetRight() + 1; ++x)
      pixels.push_back({dump.image.GetRed(x, y), dump.image.GetGreen(x, y), dump.image.GetBlue(x, y)});
  return pixels;
}

wxRect logTextArea(const wxRect& client) {
  // 24 pixels come off the right edge whether or not the scroll bar is shown.
  return wxRect(client.GetPosition(), client.GetSize() - wxSize(24, 0));
}

int timesShown(const WindowDump& dump, const wxRect& line, const wxRect& area) {
  std::vector<std::vector<Rgb>> rows;
  for (int y = area.y; y <= area.GetBottom(); ++y)
    rows.push_back(pixelsIn(dump, wxRect(line.x, y, line.width, 1)));
  // The row seen most often is the empty one between lines.
  std::vector<Rgb> empty;
  std::ptrdiff_t most = 0;
  for (const std::vector<Rgb>& row : rows) {
    const std::ptrdiff_t seen = std::count(rows.begin(), rows.end(), row);
    if (seen > most) most = seen, empty = row;
  }
  // Only the rows of the line that show something: a copy may be cut off by the lines around it.
  int first = -1, last = -1;
  // Only the rows of the line's band that lie inside the area are searched, since rows only covers
  // the area.
  for (int y = std::max(line.y, area.y); y <= std::min(line.GetBottom(), area.GetBottom()); ++y)
    if (rows[y - area.y] != empty) {
      if (first < 0) first = y - area.y;
      last = y - area.y;
    }
  if (first < 0) return 0;
  const int height = last - first + 1;
  int times = 0;
  // The band matches at its own place, so a line drawn once counts 1; each further copy adds one.
  for (int top = 0; top + height <= static_cast<int>(rows.size()); ++top)
    times += std::equal(rows.begin() + top, rows.begin() + top + height, rows.begin() + first);
  return times;
}

}  // namespace Vennatrope

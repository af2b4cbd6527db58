// In-memory log pane: keeps the text exactly as appended, its colour runs and every scroll.
#pragma once

#include <string>
#include <vector>

#include "app/LogPane.h"

namespace Vennatrope {

class FakeLogPane : public LogPane {
 public:
  struct Run {
    std::string text;
    Rgb colour;
  };

  int lineCount() const override;
  void appendText(const std::string& text, Rgb colour) override;
  void scrollLines(int lines) override;
  void repaint() override { m_repaints.push_back(static_cast<int>(m_scrolls.size())); }
  void setDefaultFormat(const CharFormat& format) override { m_defaultFormat = format; }
  void setBackground(Rgb colour) override { m_background = colour; }
  void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }

  std::string text() const;
  const std::vector<Run>& runs() const { return m_runs; }
  const std::vector<int>& scrolls() const { return m_scrolls; }
  // For each repaint, the number of scrolls before it.
  const std::vector<int>& repaints() const { return m_repaints; }
  const CharFormat& defaultFormat() const { return m_defaultFormat; }
  Rgb background() const { return m_background; }
  bool readOnly() const { return m_readOnly; }

 private:
  std::vector<Run> m_runs;
  std::vector<int> m_scrolls;
  std::vector<int> m_repaints;
  int m_lineBreaks = 0;
  bool m_endsInCarriageReturn = false;
  CharFormat m_defaultFormat;
  Rgb m_background{255, 255, 255};
  bool m_readOnly = false;
};

}  // namespace Vennatrope

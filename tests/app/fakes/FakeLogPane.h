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
  void repaint() override { repaints_.push_back(static_cast<int>(scrolls_.size())); }
  void setDefaultFormat(const CharFormat& format) override { defaultFormat_ = format; }
  void setBackground(Rgb colour) override { background_ = colour; }
  void setReadOnly(bool readOnly) override { readOnly_ = readOnly; }

  std::string text() const;
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<int>& scrolls() const { return scrolls_; }
  // For each repaint, the number of scrolls before it.
  const std::vector<int>& repaints() const { return repaints_; }
  const CharFormat& defaultFormat() const { return defaultFormat_; }
  Rgb background() const { return background_; }
  bool readOnly() const { return readOnly_; }

 private:
  std::vector<Run> runs_;
  std::vector<int> scrolls_;
  std::vector<int> repaints_;
  int lineBreaks_ = 0;
  bool endsInCarriageReturn_ = false;
  CharFormat defaultFormat_;
  Rgb background_{255, 255, 255};
  bool readOnly_ = false;
};

}  // namespace Vennatrope

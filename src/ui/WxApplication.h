// Starts the toolkit for the life of the object and shuts it down afterwards.
#pragma once

namespace Vennatrope {

class WxApplication {
 public:
  // Uses only the program name of argv: the system takes no command-line arguments.
  WxApplication(int argc, char** argv);
  ~WxApplication();
  WxApplication(const WxApplication&) = delete;
  WxApplication& operator=(const WxApplication&) = delete;

  // False when the toolkit could not start (no display, say).
  bool ok() const { return m_ok; }

 private:
  bool m_ok = false;
};

}  // namespace Vennatrope

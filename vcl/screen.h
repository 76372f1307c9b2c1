#pragma once
// TScreen: the screen as the program sees it, the primary monitor.
namespace vcl {

class TScreen {
 public:
  int Width() const;
  int Height() const;
};

TScreen& Screen();

}  // namespace vcl

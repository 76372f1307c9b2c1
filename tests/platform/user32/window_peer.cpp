// Another program with a window, for the tests of messages between programs:
//   window_peer <class> <caption> [shown]
// It prints "ready <window>" once its window exists and then runs a message loop. Messages:
//   kAnswer (sent)    answers wParam + lParam
//   kCallBack (sent)  sends kCalledBack with lParam to the window in wParam and answers that
//                     answer + 1
//   kPostBack (posted) posts kPostedBack with lParam to the window in wParam
//   kDie (sent)       ends the process without answering
//   kStall (sent)     prints "stalling" and never answers
// WM_CLOSE destroys the window and ends the loop; the exit code is the quit request's: 0, or
// kDisplayLostExitCode when the display went away.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/text.h"
#include "platform/user32/window.h"
#include "tests/platform/user32/window_peer_protocol.h"

namespace {

using namespace platform;

class PeerHandler : public WindowHandler {
 public:
  LRESULT WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case peer::kAnswer:
        return static_cast<LRESULT>(wparam) + lparam;
      case peer::kCallBack:
        return SendMessageW(HWND{wparam}, peer::kCalledBack, 0, lparam) + 1;
      case peer::kPostBack:
        PostMessageW(HWND{wparam}, peer::kPostedBack, 0, lparam);
        return 0;
      case peer::kDie:
        std::fflush(stdout);
        _exit(0);
      case peer::kStall:
        std::printf("stalling\n");
        std::fflush(stdout);
        for (;;) {
          pause();
        }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_peer <class> <caption> [shown]\n");
    return 2;
  }
  const std::wstring class_name = Utf8ToWide(argv[1]);
  const std::wstring caption = Utf8ToWide(argv[2]);
  const bool shown = argc > 3 && std::string(argv[3]) == "shown";
  PeerHandler handler;
  const HWND window =
      CreateWindowExW(0, class_name.c_str(), caption.c_str(), WS_POPUP | (shown ? WS_VISIBLE : 0),
                      0, 0, 20, 20, HWND{}, &handler);
  if (window == HWND{}) {
    std::fprintf(stderr, "window_peer: no window\n");
    return 1;
  }
  std::printf("ready %u\n", static_cast<unsigned>(window));
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, HWND{}, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

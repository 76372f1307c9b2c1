#include "vcl/dialog/dialog_app.h"

namespace vcl {
namespace {

DialogApp*& CurrentApp() {
  static DialogApp* app = nullptr;
  return app;
}

}  // namespace

DialogApp::DialogApp() : previous_(CurrentApp()) {
  CurrentApp() = this;
}

DialogApp::~DialogApp() {
  CurrentApp() = previous_;
}

DialogApp* DialogApp::Current() {
  return CurrentApp();
}

void DialogApp::NoteQuitMessage(int code) {
  if (DialogApp* app = CurrentApp()) {
    app->quit_code_ = code;
  }
}

int DialogApp::Run() {
  quit_code_.reset();
  // Without a main window there is no message loop to run after the initialisation, whatever
  // InitInstance returns.
  InitInstance();
  return ExitInstance();
}

}  // namespace vcl

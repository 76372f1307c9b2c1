// show-dialog <module> <dialog id>: shows the dialog resource of a program or DLL, loaded as
// data only, until Enter, Escape or the close box ends it. Its controls do nothing else.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: show-dialog <module> <dialog id>\n");
    return 2;
  }
  const HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    std::fprintf(stderr, "show-dialog: cannot load %s\n", argv[1]);
    return 1;
  }
  const int id = std::atoi(argv[2]);
  const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(id), nullptr, DialogProc, 0);
  FreeLibrary(module);
  if (result <= 0) {
    std::fprintf(stderr, "show-dialog: no dialog %d in %s\n", id, argv[1]);
    return 1;
  }
  return 0;
}

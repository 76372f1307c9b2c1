#pragma once
// CVmHookAudioApp: the application object of VmInstallDrv. Only one instance runs (the named
// mutex "VmHookAudio_5199"); it runs the hidden installation dialog, and the program ends with
// the dialog's quit code. A second instance, or one that cannot create the mutex, ends at once
// with 0 and does nothing.
#include "vcl/dialog/dialog_app.h"

namespace installdrv {

inline constexpr wchar_t kInstanceMutex[] = L"VmHookAudio_5199";

class CVmHookAudioApp : public vcl::DialogApp {
 protected:
  bool InitInstance() override;
};

}  // namespace installdrv

// The library's attach and detach notifications. Only the detach matters:
// whether the process is ending decides what may still be called (see
// MayCallLibrariesAtDetach). The static destructors run after this returns.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

namespace {
bool process_ending = false;
}

bool MayCallLibrariesAtDetach() { return !process_ending; }
bool MayReleaseLibrariesAtDetach() { return false; }

}  // namespace siftkit::platform

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH) siftkit::platform::process_ending = reserved != nullptr;
  return TRUE;
}

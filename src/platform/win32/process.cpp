// Starting another program on Windows.
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace siftkit::platform {

void StartProgram(std::u16string_view program, std::u16string_view argument) {
  // The path is quoted so that blanks in it do not split it.
  std::wstring command_line = L"\"" + Wide(program) + L"\" " + Wide(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace siftkit::platform

// Program start through CreateProcessW (Windows); program_launch_posix.cpp is the POSIX one.
#ifdef _WIN32

#include <windows.h>

#include "graphics/program_launch.h"
#include "foundations/windows_command_line.h"

namespace kvt {

// Starts the program without waiting for it: an empty program name gives an error and no start is
// tried.
bool launchProgram(const std::string& program, const std::vector<std::string>& args,
                   std::string& error) {
  if (program.empty()) {
    error = "没有设置CAD程序";
    return false;
  }
  // CreateProcessW may write into its command-line argument, so the command is passed through the
  // mutable buffer of a wide string.
  std::wstring cmd = windowsCommandLine(program, args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    error = "不能启动程序 " + program;
    return false;
  }
  // Both handles are closed at once; the child keeps running on its own and nothing here waits for
  // it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace kvt

#endif

// runProgram through CreateProcessW (Windows); run_program_posix.cpp is the POSIX version.
#ifdef _WIN32

#include <windows.h>

#include "run_program.h"
#include "foundations/windows_command_line.h"

namespace kvtcases {

namespace {

// The handle is made inheritable so the child can receive it through STARTF_USESTDHANDLES. An
// empty path opens NUL. Writing creates or truncates the file, while reading requires that it
// already exist.
HANDLE openFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof sa;
  sa.bInheritHandle = TRUE;
  return CreateFileW(kvt::utf8ToWide(path.empty() ? "NUL" : path).c_str(),
                     write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& in, const std::string& out, const std::string& err,
               std::string& error, double seconds) {
  std::wstring cmd = kvt::windowsCommandLine(program, args);
  HANDLE hin = openFile(in, false), hout = openFile(out, true), herr = openFile(err, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = hin;
  si.hStdOutput = hout;
  si.hStdError = herr;
  PROCESS_INFORMATION pi{};
  // The && chain calls CreateProcessW only when all three files opened, so GetLastError afterwards
  // reports whichever step failed first.
  const BOOL started =
      hin != INVALID_HANDLE_VALUE && hout != INVALID_HANDLE_VALUE && herr != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The parent's copies are closed whether or not the start succeeded; a started child keeps its
  // own inherited copies.
  for (HANDLE h : {hin, hout, herr})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!started) {
    error = program + ": cannot be started (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  // Seconds become whole milliseconds by truncation, e.g. 2.5 gives 2500; without a limit the wait
  // is unbounded.
  const DWORD limit = seconds > 0 ? static_cast<DWORD>(seconds * 1000) : INFINITE;
  if (WaitForSingleObject(pi.hProcess, limit) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);
    // Waits until the terminated process has really ended, so its output files are released before
    // the caller reads them.
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    error = program + ": still running after " + std::to_string(seconds) + " s, killed";
    return -2;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The exit code is passed through as the child set it; codes above the int range come out
  // negative.
  return static_cast<int>(code);
}

}  // namespace kvtcases

#endif

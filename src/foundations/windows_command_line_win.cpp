// Building the command line of a program started with CreateProcessW (Windows).
#ifdef _WIN32

#include <windows.h>

#include "foundations/windows_command_line.h"

namespace kvt {

namespace {

// One argument quoted so that the program's argument parser gives it back unchanged.
void appendQuoted(std::wstring& cmd, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      cmd.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      cmd.append(backslashes * 2 + 1, L'\\');
      cmd += L'"';
    } else {
      cmd.append(backslashes, L'\\');
      cmd += *it;
    }
  }
  cmd += L'"';
}

}  // namespace

std::wstring utf8ToWide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring windowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  std::wstring cmd;
  appendQuoted(cmd, utf8ToWide(program));
  for (const std::string& a : args) {
    cmd += L' ';
    appendQuoted(cmd, utf8ToWide(a));
  }
  return cmd;
}

}  // namespace kvt

#endif

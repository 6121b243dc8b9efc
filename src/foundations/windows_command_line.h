// The command line of a Windows program started with CreateProcessW: UTF-8 text as UTF-16 and
// each argument quoted so that the started program's argument parser gives it back unchanged.
// Windows only (windows_command_line_win.cpp); POSIX starts programs with an argument vector.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

namespace kvt {

// UTF-8 text as UTF-16.
std::wstring utf8ToWide(const std::string& s);

// The command line "program arg1 arg2 ..." with every part quoted as needed.
std::wstring windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace kvt

#endif

// Running a program to its end with its standard streams in files, for the case runner.
// run_program_posix.cpp and run_program_win.cpp are the platform versions.
#pragma once

#include <string>
#include <vector>

namespace kvtcases {

// Runs `program` (looked up on the search path when it has no folder) with `args` in the
// current folder: standard input from the file `in` (empty: no input), standard output and
// standard error into the files `out` and `err`. Returns the exit status, or -1 with the
// reason in `error` when the program could not be started. With `seconds` above 0 a program
// still running after that long is killed and -2 returned, with the reason in `error`.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& in, const std::string& out, const std::string& err,
               std::string& error, double seconds = 0);

}  // namespace kvtcases

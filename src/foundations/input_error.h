// A defect of the input as a reader reports it: where it is (file and line) and what is wrong.
//
// Readers work on lines already read and do not know the file's name: they fill in the line
// (1-based, 0 for the input as a whole) and the text, and whoever opened the file fills in its
// name. One formatting function gives every record the same shape wherever it is shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvt {

enum class inputSeverity { error, warning };

struct TinputError {
  TinputError() = default;
  // A record of line `line` of an input whose file the caller names.
  TinputError(int line, std::string text, inputSeverity severity = inputSeverity::error)
      : line(line), text(std::move(text)), severity(severity) {}
  TinputError(std::string file, int line, std::string text,
              inputSeverity severity = inputSeverity::error)
      : file(std::move(file)), line(line), text(std::move(text)), severity(severity) {}

  std::string file;                               // empty while the reader does not know it
  int line = 0;                                   // 1-based; 0 for the input as a whole
  std::string text;                               // what is wrong, in the reader's words
  inputSeverity severity = inputSeverity::error;  // a warning: the input was read all the same
};

using TinputErrors = std::vector<TinputError>;

// Where a record is shown: kvtc's standard error, or a window's information pane, which
// speaks Chinese only.
enum class inputTextPlace { terminal, pane };

// "FILE:LINE: text"; "FILE: text" without a line, "LINE: text" without a file and the bare
// text without either. A warning has "warning: " before its text on the terminal, "警告：" in
// a pane.
std::string inputErrorText(const TinputError& e, inputTextPlace place = inputTextPlace::terminal);

// True when any record is an error (not a warning).
bool hasInputErrors(const TinputErrors& records);

// Every record without a file name gets `file`.
void setInputFile(TinputErrors& records, const std::string& file);

}  // namespace kvt

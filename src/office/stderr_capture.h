// Holds back what a library prints on the standard error stream while it runs (libxlsxwriter
// prints "[ERROR]..." lines of its own before it returns an error code), so that the user sees
// one message of ours instead. The text held back is kept for that message.
#pragma once

#include <string>

namespace kvt::office {

class TStderrCapture {
 public:
  TStderrCapture();   // from now on the standard error stream goes into the capture
  ~TStderrCapture();  // restores the stream (if release() was not called)
  TStderrCapture(const TStderrCapture&) = delete;
  TStderrCapture& operator=(const TStderrCapture&) = delete;

  // Restores the stream and returns what was printed meanwhile (at most a few KB).
  std::string release();

 private:
  int saved_ = -1;
  int readEnd_ = -1;
  std::string text_;
};

}  // namespace kvt::office

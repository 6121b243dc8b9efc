/*
 * Redirects descriptor 2 into a pipe while a library runs. The constructor keeps a duplicate of
 * the old descriptor in saved_ and points 2 at the pipe; release() puts saved_ back and drains the
 * pipe into text_. saved_ >= 0 means a capture is active. When setup fails nothing is redirected
 * and release() returns empty text.
 */
#include "office/stderr_capture.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define KVT_DUP _dup
#define KVT_DUP2 _dup2
#define KVT_CLOSE _close
#define KVT_READ _read
#else
#include <fcntl.h>
#include <unistd.h>
#define KVT_DUP dup
#define KVT_DUP2 dup2
#define KVT_CLOSE close
#define KVT_READ read
#endif

namespace kvt::office {

namespace {

// The most kept of what the library prints; more is dropped, never waited for.
constexpr unsigned kPipeBytes = 16384;

bool makePipe(int fds[2]) {
#ifdef _WIN32
  return _pipe(fds, kPipeBytes, _O_BINARY) == 0;
#else
  if (pipe(fds) != 0) return false;
  // A full pipe must never stop the library: further writes fail instead.
  const int fl = fcntl(fds[1], F_GETFL);
  fcntl(fds[1], F_SETFL, fl | O_NONBLOCK);
  const int rl = fcntl(fds[0], F_GETFL);
  // A non-blocking read end lets the drain stop at an empty pipe.
  fcntl(fds[0], F_SETFL, rl | O_NONBLOCK);
  return true;
#endif
}

}  // namespace

TStderrCapture::TStderrCapture() {
  std::fflush(stderr);
  int fds[2];
  if (!makePipe(fds)) return;
  saved_ = KVT_DUP(2);
  if (saved_ < 0 || KVT_DUP2(fds[1], 2) < 0) {
    if (saved_ >= 0) KVT_CLOSE(saved_);
    saved_ = -1;
    KVT_CLOSE(fds[0]);
    KVT_CLOSE(fds[1]);
    return;
  }
  // Descriptor 2 now holds the only write end.
  KVT_CLOSE(fds[1]);
  readEnd_ = fds[0];
}

TStderrCapture::~TStderrCapture() { release(); }

std::string TStderrCapture::release() {
  if (saved_ < 0) return text_;
  std::fflush(stderr);
  KVT_DUP2(saved_, 2);
  KVT_CLOSE(saved_);
  saved_ = -1;
  char buf[4096];
  for (;;) {
    const auto n = KVT_READ(readEnd_, buf, sizeof buf);
    if (n <= 0) break;
    // Reading goes on past the limit to empty the pipe, but only the first chunks are kept.
    if (text_.size() < kPipeBytes) text_.append(buf, static_cast<std::size_t>(n));
  }
  KVT_CLOSE(readEnd_);
  readEnd_ = -1;
  return text_;
}

}  // namespace kvt::office

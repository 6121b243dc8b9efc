// runProgram through posix_spawnp (POSIX); run_program_win.cpp is the Windows version.
#ifndef _WIN32

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "run_program.h"

// Passed to posix_spawnp below so the child gets the caller's environment unchanged.
extern char** environ;

namespace kvtcases {

int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& in, const std::string& out, const std::string& err,
               std::string& error, double seconds) {
  // argv points into the strings held by `all`, so `all` must stay alive and unresized until
  // posix_spawnp has returned; argv[0] is the program as given and the list ends with a null
  // pointer.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty `in` opens /dev/null, so the child reads end of input at once instead of sharing the
  // caller's standard input.
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // posix_spawnp returns the error number rather than setting errno, which is why rc goes to
  // strerror.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = program + ": " + std::strerror(rc);
    return -1;
  }
  int status = 0;
  if (seconds > 0) {
    // Polled every 5 ms until the program ends or its time is up.
    const long steps = static_cast<long>(seconds * 200) + 1;
    for (long step = 0;; ++step) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) {
        error = program + ": " + std::strerror(errno);
        return -1;
      }
      if (step >= steps) {
        kill(pid, SIGKILL);
        // Reaps the killed child, retrying on EINTR, so none is left behind as a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        error = program + ": still running after " + std::to_string(seconds) + " s, killed";
        return -2;
      }
      const timespec pause{0, 5000000};
      nanosleep(&pause, nullptr);
    }
  } else {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        error = program + ": " + std::strerror(errno);
        return -1;
      }
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = program + ": ended by signal " + std::to_string(WTERMSIG(status));
  // A program ended by a signal gives 128 plus the signal number, as shells report it, e.g. 137
  // for SIGKILL.
  return 128 + WTERMSIG(status);
}

}  // namespace kvtcases

#endif

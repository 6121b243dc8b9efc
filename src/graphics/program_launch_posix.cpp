// Program start through posix_spawnp (POSIX); program_launch_win.cpp is the Windows version.
#ifndef _WIN32

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "graphics/program_launch.h"

extern char** environ;

namespace kvt {

bool launchProgram(const std::string& program, const std::vector<std::string>& args,
                   std::string& error) {
  if (program.empty()) {
    error = "没有设置CAD程序";
    return false;
  }
  std::vector<std::string> all;
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = "不能启动程序 " + program + "：" + std::strerror(rc);
    return false;
  }
  // The program runs on its own; a waiting thread collects its exit so that no zombie stays.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace kvt

#endif

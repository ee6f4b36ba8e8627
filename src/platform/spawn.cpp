#include "platform/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/format.h"
#include "platform/files.h"

extern char** environ;

namespace quorvelin::platform {

namespace {

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

base::Error StartCommand(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty()) return base::New("exec: no command");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The program's standard streams lead nowhere: a browser it starts must
  // not hold our output open, nor read our input.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return base::Errorf("exec: %q: %w", argv[0], ErrnoError(rc));
  if (!wait) {
    // Nobody looks at the status, but an unreaped child stays a zombie for
    // the life of the program.
    std::thread([pid] { waitChild(pid); }).detach();
    return {};
  }
  const int status = waitChild(pid);
  if (status < 0) return base::Errorf("wait %s: %w", argv[0], ErrnoError(errno));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return base::Errorf("exit status %d", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return base::Errorf("signal: %s", strsignal(WTERMSIG(status)));
  return {};
}

}  // namespace quorvelin::platform

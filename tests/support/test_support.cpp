/*
 * Gives tests their fixture paths, file contents and child processes. run_zymc puts the built
 * binary in front of the arguments and hands over to run_program, which forks, wires three pipes
 * to the child's standard streams and serves them from one poll loop until output and error have
 * both ended, then collects the exit status. A file that cannot be read or a pipe that cannot be
 * made is reported as a test failure.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace zymc::testing {

std::string fixture_path(const std::string& relative) {
  return std::string(ZYMC_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& cwd) {
  RunResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if execvp fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // The parent drops the child's ends, since its own copy of a write end would keep read from ever
  // reporting the end of output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // A child that exits without reading its input then makes write fail with EPIPE instead of
  // killing the test process; the setting stays in force afterwards.
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  if (input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // Non-blocking, so that input larger than the pipe's buffer cannot stall here while the child
    // waits for its output to be read.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
    if (in_pipe[1] >= 0) { fds[n] = {in_pipe[1], POLLOUT, 0}; in_i = n++; }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 && errno != EAGAIN) written = input.size();
      if (written >= input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    if (out_i >= 0 && (fds[out_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t r = read(out_pipe[0], buf, sizeof buf);
      if (r > 0) result.out.append(buf, static_cast<size_t>(r)); else out_open = false;
    }
    if (err_i >= 0 && (fds[err_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t r = read(err_pipe[0], buf, sizeof buf);
      if (r > 0) result.err.append(buf, static_cast<size_t>(r)); else err_open = false;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

RunResult run_zymc(const std::vector<std::string>& args, const std::string& input,
                   const std::string& cwd) {
  std::vector<std::string> argv{ZYMC_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input, cwd);
}

bool have_program(const std::string& name) {
  std::string cmd = "command -v " + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

Pipe::Pipe() { EXPECT_EQ(::pipe(fds), 0); }

Pipe::~Pipe() {
  close_read();
  close_write();
}

// The -1 makes a second call, or the destructor after a manual close, do nothing; closing twice
// could hit a descriptor reused meanwhile.
void Pipe::close_read() {
  if (fds[0] >= 0) ::close(fds[0]);
  fds[0] = -1;
}

void Pipe::close_write() {
  if (fds[1] >= 0) ::close(fds[1]);
  fds[1] = -1;
}

}  // namespace zymc::testing

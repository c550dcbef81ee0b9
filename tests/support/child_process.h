// Running a piece of a test in a forked child: to kill it at a chosen
// system call, to give it resource limits or another user, or to let it
// change its mount namespace, without touching the test process.
//
// The child ends with _exit, so no destructor of the parent's objects (a
// TempDir that would remove its folder) and no test framework code runs in
// it. It reports back through a text it returns; an exception escaping the
// body is reported as "exception: <what>".
//
// Windows has no fork: there RunInChild runs the body in the test process
// itself, with the same report (a crash then ends the whole test program),
// and the tracing of system calls is not there at all.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace wolist::test {

// How a child ended: its exit status or the signal that ended it, and the
// text its body returned.
struct ChildEnd {
  bool exited = false;
  int code = -1;    // exit status when exited
  int signal = 0;   // the terminating signal otherwise
  std::string text;

  bool ok() const { return exited && code == 0; }
  std::string Describe() const {
    if (exited) return "exit " + std::to_string(code) + (text.empty() ? "" : ": " + text);
#ifdef _WIN32
    return "killed by signal " + std::to_string(signal);
#else
    return std::string("killed by signal ") + strsignal(signal);
#endif
  }
};

#ifdef _WIN32

// Runs body in this process; an exception escaping it ends it as a child's
// would.
inline ChildEnd RunInChild(const std::function<std::string()>& body) {
  ChildEnd end;
  end.exited = true;
  try {
    end.text = body();
    end.code = 0;
  } catch (const std::exception& e) {
    end.text = std::string("exception: ") + e.what();
    end.code = 1;
  } catch (...) {
    end.text = "exception of an unknown type";
    end.code = 1;
  }
  return end;
}

#else

namespace child_detail {

// Runs the body in the (already forked) child and writes its text to fd.
[[noreturn]] inline void RunBody(const std::function<std::string()>& body, int fd) {
  int code = 0;
  std::string text;
  try {
    text = body();
  } catch (const std::exception& e) {
    text = std::string("exception: ") + e.what();
    code = 1;
  } catch (...) {
    text = "exception of an unknown type";
    code = 1;
  }
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::_exit(code);
}

inline std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return out;
}

inline ChildEnd FromStatus(int status, std::string text) {
  ChildEnd end;
  end.text = std::move(text);
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace child_detail

// Runs body in a forked child and waits for it.
inline ChildEnd RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return ChildEnd{false, -1, 0, "pipe failed"};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    child_detail::RunBody(body, fds[1]);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return ChildEnd{false, -1, 0, "fork failed"};
  }
  std::string text = child_detail::ReadAll(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return child_detail::FromStatus(status, std::move(text));
}

// Runs body in a forked child traced with ptrace, stopping it at the entry
// and at the exit of every system call it makes, and kills it with SIGKILL
// at stop number `kill_at` (1-based): at an entry stop the call is never
// made, at an exit stop it has been made. `stops` receives the number of
// stops passed. `killed` tells whether the kill happened; when the body ended
// first, the end is its own.
struct TracedEnd {
  ChildEnd end;
  bool killed = false;
  int stops = 0;
};

inline TracedEnd RunAndKillAtStop(const std::function<std::string()>& body, int kill_at) {
  TracedEnd r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);  // waits for the parent to set the trace up
    child_detail::RunBody(body, fds[1]);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);  // the SIGSTOP
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int deliver = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    if (::waitpid(pid, &status, 0) < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (++r.stops == kill_at) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        r.killed = true;
        break;
      }
    } else {
      deliver = WSTOPSIG(status);  // a signal of the body's own: pass it on
    }
  }
  r.end = child_detail::FromStatus(status, child_detail::ReadAll(fds[0]));
  return r;
}

#endif  // _WIN32

}  // namespace wolist::test

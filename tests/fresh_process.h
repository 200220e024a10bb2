// InFreshProcess: runs part of a test in a forked child, for state that a
// process sets up only once (the process-wide logger, made on first use).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <string>

namespace oxa {
namespace test_support {

// Runs `body` in a child process. The child prints its own failures; the test
// fails when the child does not exit 0. The child ends with exit(), which
// unwinds no stack, so the caller's objects (a scratch folder among them) stay
// the parent's to remove; it does run the exit handlers, where a sanitizer
// that found a fault without stopping the process sets the exit code.
inline void InFreshProcess(const std::function<void()>& body) {
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_NE(pid, -1) << std::strerror(errno);
  if (pid == 0) {
    try {
      body();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "unexpected exception: " << error.what();
    } catch (...) {
      ADD_FAILURE() << "unexpected exception";
    }
    std::cout.flush();
    std::fflush(nullptr);
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child process failed (its messages are above): "
      << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace test_support
}  // namespace oxa

// Tests of OxaLogger. The logger is process-wide state that can only be
// installed, never removed, so every scenario runs in a forked child process
// that starts with no logger; the parent only checks how the child ended.
// Console output is checked by pointing the standard output at a file.
#include "support/oxa_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "fresh_process.h"
#include "scratch_dir.h"

namespace oxa {
namespace {

using test_support::InFreshProcess;

// Sends the standard output to the file `path` until Finish() returns what was
// written.
class CapturedStdout {
 public:
  explicit CapturedStdout(const std::string& path) : path_(path) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDOUT_FILENO);
    close(file);
  }
  ~CapturedStdout() {
    if (saved_ >= 0) Finish();
  }
  std::string Finish() {
    std::cout.flush();
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    return ReadFile(path_);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// The files of a test, its children's included, go to a directory that the
// parent process makes and removes: a child ends without unwinding its
// stack, so the fixture is never destroyed in it.
class OxaLoggerTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return scratch_.Path(name); }

  // A log path that cannot be opened even as root: its directory is a file.
  std::string UnopenablePath() const {
    const std::string blocker = Path("blocker");
    std::ofstream(blocker) << "a regular file\n";
    return blocker + "/log.txt";
  }

 private:
  test_support::ScratchDir scratch_{"oxa_logger_"};
};

// The text spdlog gives when a file sink cannot open `path`.
std::string OpenFailureText(const std::string& path) {
  try {
    spdlog::sinks::basic_file_sink_mt sink(path, false);
  } catch (const spdlog::spdlog_ex& error) {
    return error.what();
  }
  ADD_FAILURE() << "the file sink opened " << path;
  return {};
}

// Whether `text` holds one record in spdlog's default pattern:
// "[YYYY-MM-DD HH:MM:SS.mmm] [logger] [level] message" and a newline.
bool HasRecord(const std::string& text, const std::string& logger, const std::string& level,
               const std::string& message) {
  const std::string stamp = "[dddd-dd-dd dd:dd:dd.ddd]";
  const std::string rest = " [" + logger + "] [" + level + "] " + message;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() != stamp.size() + rest.size()) continue;
    if (line.compare(stamp.size(), rest.size(), rest) != 0) continue;
    bool stamped = true;
    for (size_t k = 0; k < stamp.size(); ++k) {
      const bool digit = line[k] >= '0' && line[k] <= '9';
      stamped = stamped && (stamp[k] == 'd' ? digit : line[k] == stamp[k]);
    }
    if (stamped) return true;
  }
  return false;
}

TEST_F(OxaLoggerTest, FirstUseMakesTheDefaultConsoleLogger) {
  InFreshProcess([this] {
    EXPECT_EQ(spdlog::get("default"), nullptr);
    const auto logger = OxaLogger::LoggerInstance();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->name(), "default");
    EXPECT_EQ(logger->level(), spdlog::level::warn);
    EXPECT_EQ(logger->flush_level(), spdlog::level::off);
    EXPECT_EQ(spdlog::get("default"), logger);
    EXPECT_EQ(OxaLogger::LoggerInstance(), logger);
    // The console sink writes to the standard output as it is when a record
    // is logged.
    CapturedStdout out(Path("stdout"));
    logger->info("quiet");
    logger->warn("loud");
    const std::string text = out.Finish();
    EXPECT_TRUE(HasRecord(text, "default", "warning", "loud")) << text;
    EXPECT_EQ(text.find("quiet"), std::string::npos) << text;
  });
}

TEST_F(OxaLoggerTest, ChangeLogLevelFirstMakesTheDefaultLogger) {
  InFreshProcess([] {
    OxaLogger::ChangeLogLevel(spdlog::level::debug);
    const auto logger = OxaLogger::LoggerInstance();
    EXPECT_EQ(logger->name(), "default");
    EXPECT_EQ(logger->level(), spdlog::level::debug);
    EXPECT_EQ(logger->flush_level(), spdlog::level::debug);
  });
}

TEST_F(OxaLoggerTest, DefaultLoggerCanBeMadeOnlyOnce) {
  InFreshProcess([] {
    const auto first = OxaLogger::CreateDefaultLogger();
    try {
      OxaLogger::CreateDefaultLogger();
      ADD_FAILURE() << "no exception";
    } catch (const spdlog::spdlog_ex& error) {
      EXPECT_EQ(std::string(error.what()), "logger with name 'default' already exists");
    }
    EXPECT_EQ(OxaLogger::LoggerInstance(), first);
  });
}

TEST_F(OxaLoggerTest, FileLoggerAppendsAtItsLevel) {
  InFreshProcess([this] {
    const std::string path = Path("append.log");
    std::ofstream(path) << "earlier line\n";
    const auto logger = OxaLogger::CreateFileLogger(spdlog::level::info, path, "file");
    EXPECT_EQ(logger->name(), "file");
    EXPECT_EQ(logger->level(), spdlog::level::info);
    EXPECT_EQ(logger->flush_level(), spdlog::level::info);
    EXPECT_EQ(spdlog::get("file"), logger);
    EXPECT_EQ(OxaLogger::LoggerInstance(), logger);
    logger->debug("dropped");
    logger->info("kept");  // flushed at once: the flush level is the level
    const std::string text = CapturedStdout::ReadFile(path);
    EXPECT_EQ(text.rfind("earlier line\n", 0), 0u) << text;
    EXPECT_TRUE(HasRecord(text, "file", "info", "kept")) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
  });
}

TEST_F(OxaLoggerTest, FileLoggerFailureFallsBackToASilentLogger) {
  // Without a logger: a silent console logger "console" is made.
  InFreshProcess([this] {
    const std::string path = UnopenablePath();
    const std::string reason = OpenFailureText(path);
    CapturedStdout out(Path("stdout"));
    const auto logger = OxaLogger::CreateFileLogger(spdlog::level::info, path, "file");
    EXPECT_EQ(out.Finish(),
              "Message: Please ensure correctness of path for logging." + reason + "\n");
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->name(), "console");
    EXPECT_EQ(logger->level(), spdlog::level::off);
    EXPECT_EQ(spdlog::get("console"), logger);
    EXPECT_EQ(OxaLogger::LoggerInstance(), logger);
  });
  // With a logger: that logger stays and is silenced.
  InFreshProcess([this] {
    const auto before = OxaLogger::LoggerInstance();
    CapturedStdout out(Path("stdout"));
    const auto logger = OxaLogger::CreateFileLogger(spdlog::level::info, UnopenablePath(), "file");
    EXPECT_EQ(out.Finish().rfind("Message: Please ensure correctness of path for logging.", 0),
              0u);
    EXPECT_EQ(logger, before);
    EXPECT_EQ(logger->level(), spdlog::level::off);
    EXPECT_EQ(spdlog::get("console"), nullptr);
  });
  // A logger name that is taken fails after the file is opened.
  InFreshProcess([this] {
    const auto before = OxaLogger::LoggerInstance();
    CapturedStdout out(Path("stdout"));
    const auto logger =
        OxaLogger::CreateFileLogger(spdlog::level::info, Path("taken.log"), "default");
    EXPECT_EQ(out.Finish(),
              "Message: Please ensure correctness of path for logging."
              "logger with name 'default' already exists\n");
    EXPECT_EQ(logger, before);
    EXPECT_EQ(logger->level(), spdlog::level::off);
  });
}

TEST_F(OxaLoggerTest, CombinedLoggerSplitsRecordsBetweenConsoleAndFile) {
  InFreshProcess([this] {
    const std::string path = Path("combined.log");
    std::ofstream(path) << "old content\n";
    CapturedStdout out(Path("stdout"));
    const auto logger = OxaLogger::CreateCombinedLogger(spdlog::level::debug, path, "both");
    EXPECT_EQ(logger->name(), "both");
    EXPECT_EQ(logger->level(), spdlog::level::info);
    EXPECT_EQ(logger->flush_level(), spdlog::level::debug);
    EXPECT_EQ(spdlog::get("both"), nullptr);
    EXPECT_EQ(OxaLogger::LoggerInstance(), logger);
    logger->debug("debug record");
    logger->info("info record");
    logger->warn("warn record");
    const std::string console = out.Finish();
    const std::string file = CapturedStdout::ReadFile(path);

    EXPECT_EQ(file.find("old content"), std::string::npos) << file;
    EXPECT_EQ(file.find("debug record"), std::string::npos) << file;
    EXPECT_TRUE(HasRecord(file, "both", "info", "info record")) << file;
    EXPECT_TRUE(HasRecord(file, "both", "warning", "warn record")) << file;
    EXPECT_EQ(console.find("debug record"), std::string::npos) << console;
    EXPECT_EQ(console.find("info record"), std::string::npos) << console;
    EXPECT_TRUE(HasRecord(console, "both", "warning", "warn record")) << console;

    // Not registered, so the same name works again.
    const auto again = OxaLogger::CreateCombinedLogger(spdlog::level::warn, path, "both");
    EXPECT_NE(again, logger);
    EXPECT_EQ(again->name(), "both");
  });
}

TEST_F(OxaLoggerTest, CombinedLoggerFailureFallsBackToTheDefaultLogger) {
  // Without a logger the default one is made.
  InFreshProcess([this] {
    const std::string path = UnopenablePath();
    const std::string reason = OpenFailureText(path);
    CapturedStdout out(Path("stdout"));
    const auto logger = OxaLogger::CreateCombinedLogger(spdlog::level::info, path, "both");
    EXPECT_EQ(out.Finish(),
              "Log initialization failed: " + reason + " Continuing with default logging.\n");
    EXPECT_EQ(logger->name(), "default");
    EXPECT_EQ(logger->level(), spdlog::level::warn);
    EXPECT_EQ(OxaLogger::LoggerInstance(), logger);
  });
  // Once "default" exists, making it again fails after the notice and the
  // current logger stays.
  InFreshProcess([this] {
    const auto before = OxaLogger::LoggerInstance();
    CapturedStdout out(Path("stdout"));
    EXPECT_THROW(OxaLogger::CreateCombinedLogger(spdlog::level::info, UnopenablePath(), "both"),
                 spdlog::spdlog_ex);
    EXPECT_EQ(out.Finish().rfind("Log initialization failed: ", 0), 0u);
    EXPECT_EQ(OxaLogger::LoggerInstance(), before);
  });
}

}  // namespace
}  // namespace oxa

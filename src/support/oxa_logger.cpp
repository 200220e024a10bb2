// OxaLogger: creation and replacement of the process-wide logger.
#include "support/oxa_logger.h"

#include <iostream>
#include <mutex>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace oxa {

namespace {

// Guards the handle. The library makes the logger on its first use, which may
// come from any thread (several degree reductions at once), so that test and
// the store must be one step; and no call may copy the handle while another
// stores into it. Constant-initialised, so it is ready before any static
// constructor could log.
std::mutex handle_mutex;

// The console logger "default" at level warn, registered under its name.
std::shared_ptr<spdlog::logger> MakeDefaultLogger() {
  auto logger = spdlog::stdout_color_mt("default", spdlog::color_mode::automatic);
  logger->set_level(spdlog::level::warn);
  return logger;
}

}  // namespace

// Empty until the first call below; released by its static destructor at exit.
std::shared_ptr<spdlog::logger> OxaLogger::oxalogger_;

std::shared_ptr<spdlog::logger> OxaLogger::CreateDefaultLogger() {
  const std::lock_guard<std::mutex> lock(handle_mutex);
  oxalogger_ = MakeDefaultLogger();
  return oxalogger_;
}

std::shared_ptr<spdlog::logger> OxaLogger::LoggerInstance() {
  const std::lock_guard<std::mutex> lock(handle_mutex);
  if (!oxalogger_) oxalogger_ = MakeDefaultLogger();
  return oxalogger_;
}

void OxaLogger::ChangeLogLevel(spdlog::level::level_enum level) {
  const std::shared_ptr<spdlog::logger> logger = LoggerInstance();
  logger->set_level(level);
  logger->flush_on(level);
}

std::shared_ptr<spdlog::logger> OxaLogger::CreateFileLogger(spdlog::level::level_enum level,
                                                            const std::string& file_name,
                                                            const std::string& logger_name) {
  const std::lock_guard<std::mutex> lock(handle_mutex);
  try {
    oxalogger_ = spdlog::basic_logger_mt(logger_name, file_name, false);
    oxalogger_->set_level(level);
    oxalogger_->flush_on(level);
  } catch (const spdlog::spdlog_ex& error) {
    std::cout << "Message: Please ensure correctness of path for logging." << error.what()
              << std::endl;
    if (!oxalogger_) {
      oxalogger_ = spdlog::stdout_color_mt("console", spdlog::color_mode::automatic);
    }
    // Whatever logger remains is silenced, including one that existed before.
    oxalogger_->set_level(spdlog::level::off);
  }
  return oxalogger_;
}

std::shared_ptr<spdlog::logger> OxaLogger::CreateCombinedLogger(spdlog::level::level_enum level,
                                                                const std::string& file_name,
                                                                const std::string& logger_name) {
  const std::lock_guard<std::mutex> lock(handle_mutex);
  try {
    auto console_sink = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(
        spdlog::color_mode::automatic);
    console_sink->set_level(spdlog::level::warn);
    auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file_name, true);
    file_sink->set_level(level);
    // The logger keeps spdlog's default level (info) and is not registered, so
    // the same name can be used again.
    oxalogger_ = std::make_shared<spdlog::logger>(
        logger_name, spdlog::sinks_init_list{console_sink, file_sink});
    oxalogger_->flush_on(level);
  } catch (const spdlog::spdlog_ex& error) {
    std::cout << "Log initialization failed: " << error.what()
              << " Continuing with default logging." << std::endl;
    oxalogger_ = MakeDefaultLogger();
  }
  return oxalogger_;
}

}  // namespace oxa

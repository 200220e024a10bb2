// OxaLogger: the handle to the library's one process-wide spdlog logger.
//
// The logger is made on first use (a console logger "default" at level warn)
// and a program can replace it by a file logger or by a console-and-file
// logger, or change its level. All members are static; the class is never
// instantiated. The handle is guarded: the creation on first use happens once,
// whichever threads ask for the logger at the same time. A program still
// serialises its own calls that create or replace the logger, since which of
// them wins is its to order; logging through a returned logger is safe from
// any thread.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace oxa {

class OxaLogger {
 public:
  OxaLogger() = delete;

  // Makes and registers the console logger "default" (standard output, colour
  // when it is a colour terminal) at level warn and installs it. Throws
  // spdlog::spdlog_ex when the name "default" is already registered.
  static std::shared_ptr<spdlog::logger> CreateDefaultLogger();

  // The current logger; makes the default one when there is none yet.
  static std::shared_ptr<spdlog::logger> LoggerInstance();

  // Sets the current logger's level and flush level.
  static void ChangeLogLevel(spdlog::level::level_enum level);

  // Installs a registered logger that appends to file_name, with its level
  // and flush level at level. When it cannot be made, prints a notice, makes a
  // silent console logger "console" if there was no logger at all, and
  // silences the current logger.
  static std::shared_ptr<spdlog::logger> CreateFileLogger(spdlog::level::level_enum level,
                                                          const std::string& file_name,
                                                          const std::string& logger_name);

  // Installs an unregistered logger writing warnings and above to the console
  // and records of at least level (and at least info, the logger's own level)
  // to file_name, which is truncated. When the file cannot be opened, prints a
  // notice and falls back to CreateDefaultLogger.
  static std::shared_ptr<spdlog::logger> CreateCombinedLogger(spdlog::level::level_enum level,
                                                              const std::string& file_name,
                                                              const std::string& logger_name);

 private:
  static std::shared_ptr<spdlog::logger> oxalogger_;
};

}  // namespace oxa

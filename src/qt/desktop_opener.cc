/*
 * Open starts xdg-open and waits in two steps, first for the start and then for the end. A failure
 * within the wait is thrown; a later one goes to the LateFailure callback from the event loop.
 * Both turn the exit status and error output into a cause through Outcome and ExitCause, where an
 * empty cause means success.
 */
#include "qt/desktop_opener.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace wolist {

namespace {

constexpr int kStartWaitMs = 5000;

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return {};
  size_t start = text.find_last_of('\n', end);
  // For "a\nb\n" the last visible character is at 2 and the newline before it at 1, so the result
  // is "b".
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string Outcome(QProcess& process) {
  return DesktopOpener::ExitCause(process.exitCode(), process.exitStatus() == QProcess::CrashExit,
                                  process.readAllStandardError().toStdString());
}

}  // namespace

std::string DesktopOpener::ExitCause(int status, bool crashed, const std::string& errors) {
  std::string cause;
  if (crashed) {
    cause = "the desktop's opener xdg-open ended abnormally";
  } else {
    switch (status) {
      case 0:
        return {};
      case 2:
        cause = "the file does not exist";
        break;
      case 3:
        cause = "the desktop has no program to open this kind of file";
        break;
      case 4:
        cause = "the program that opens this kind of file failed";
        break;
      default:
        cause = "the desktop's opener xdg-open failed with exit status " + std::to_string(status);
        break;
    }
  }
  const std::string said = LastLine(errors);
  return said.empty() ? cause : cause + " (" + said + ")";
}

void DesktopOpener::Open(const std::string& path) {
  // Owned by the application until it ends, so that a viewer run by
  // xdg-open is not cut off with it.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram("xdg-open");
  process->setArguments({QFile::decodeName(QByteArray::fromStdString(path))});
  // Standard output is discarded, while standard error stays readable because Outcome takes the
  // cause's last line from it.
  process->setStandardOutputFile(QProcess::nullDevice());
  process->start(QIODevice::ReadOnly);
  if (!process->waitForStarted(kStartWaitMs)) {
    std::string cause = "the desktop's opener xdg-open cannot be started: " + process->errorString().toStdString();
    delete process;
    throw std::runtime_error(cause);
  }
  if (process->waitForFinished(static_cast<int>(wait_.count()))) {
    std::string cause = Outcome(*process);
    delete process;
    if (!cause.empty()) throw std::runtime_error(cause);
    return;
  }
  // The callback holds only a weak reference, so a process that outlives the opener finds it
  // expired and reports nothing.
  std::weak_ptr<LateFailure> late = late_failure_;
  // Connected only after the wait has run out, so one failure is not both thrown and reported
  // late.
  QObject::connect(process, &QProcess::finished, process, [process, path, late] {
    std::string cause = Outcome(*process);
    // The process is still emitting its own signal here, so its deletion is left to the event
    // loop.
    process->deleteLater();
    std::shared_ptr<LateFailure> report = late.lock();
    if (!cause.empty() && report && *report) (*report)(path, cause);
  });
}

}  // namespace wolist

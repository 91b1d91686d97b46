#include "highlight/qt_messages.h"

#include <QtGlobal>
#include <QString>
#include <cstdio>

namespace {

// Where the messages of this thread go: Qt's handler takes no context of
// ours, so the one thing kept beside it is this pointer, one a thread.
thread_local std::string *kept = nullptr;

// Whether Qt ends the process once the handler returns: a fatal message,
// or a warning or critical one that QT_FATAL_WARNINGS or QT_FATAL_CRITICALS
// makes fatal.
bool Fatal(QtMsgType type) {
  return type == QtFatalMsg ||
         (type == QtCriticalMsg && (qEnvironmentVariableIsSet("QT_FATAL_CRITICALS") ||
                                    qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"))) ||
         (type == QtWarningMsg && qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"));
}

void KeepMessage(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (Fatal(type)) {
    std::fprintf(stderr, "qlncl: highlighting: Qt failed: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    return;  // Qt aborts the process: the signal handler removes the temporary file
  }
  if (type == QtDebugMsg || type == QtInfoMsg || !kept || !kept->empty()) return;
  *kept = message.toStdString();
  if (kept->empty()) *kept = "(an empty message)";
}

}  // namespace

void InstallQtMessageHandler() { qInstallMessageHandler(KeepMessage); }

QtMessages::QtMessages(std::string &said) : outer_(kept) { kept = &said; }

QtMessages::~QtMessages() { kept = outer_; }

// Qt's own messages, every one of them taken by a handler of ours, so that
// nothing of Qt reaches the console but through the tool's own lines.
#ifndef QLNCL_HIGHLIGHT_QT_MESSAGES_H
#define QLNCL_HIGHLIGHT_QT_MESSAGES_H

#include <string>

// Installs the handler, for the whole process.
void InstallQtMessageHandler();

// While one lives, the warnings of Qt and of the syntax library that this
// thread raises are kept in `said` (the first of them; debug and info
// messages are dropped).  A fatal message (a warning too, with
// QT_FATAL_WARNINGS) is told on standard error, in the tool's form,
// before Qt ends the process.
class QtMessages {
 public:
  explicit QtMessages(std::string &said);
  ~QtMessages();
  QtMessages(const QtMessages &) = delete;
  QtMessages &operator=(const QtMessages &) = delete;

 private:
  std::string *outer_;
};

#endif

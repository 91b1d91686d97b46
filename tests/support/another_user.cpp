/*
 * Copies the tool and whichever of its modules were built into a temporary directory, then tries
 * one run as uid 4242. Each step that fails leaves its reason for WhyNot, which a test reads
 * before it uses Command.
 */
#include "another_user.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAs[] = "setpriv --reuid=4242 --regid=4242 --clear-groups ";

}  // namespace

AnotherUser::AnotherUser() {
  if (geteuid() != 0) {
    why_not_ = "needs root to act as another user";
    return;
  }
  if (std::system("command -v setpriv > /dev/null") != 0) {
    why_not_ = "setpriv is not installed";
    return;
  }
  // the modules are looked for beside the program
  fs::path build = fs::path(QLNCL_BIN).parent_path();
  for (const char *file : {"qlncl", "qlncl-acl.so", "qlncl-pdf.so", "qlncl-highlight.so"}) {
    if (!fs::exists(build / file)) continue;
    fs::copy_file(build / file, copy_ / file);
    chmod((copy_ / file).c_str(), 0755);
  }
  // TempDir makes the directory with mode 0700, so uid 4242 could not enter it without this.
  chmod(copy_.path().c_str(), 0755);
  std::string check = Command("--version") + " > /dev/null 2>&1";
  if (std::system(check.c_str()) != 0)
    why_not_ = "uid 4242 cannot run " + (copy_ / "qlncl").string() +
               ": a directory above it is closed to other users (TMPDIR?)";
}

std::string AnotherUser::Command(const std::string &args) const {
  return std::string(kAs) + "'" + (copy_ / "qlncl").string() + "' " + args;
}

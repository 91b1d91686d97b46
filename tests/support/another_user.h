// Runs of the tool as another user (uid and gid 4242, no other groups),
// from a copy of the tool and its modules in a directory every user can
// read: the checkout and its build tree may be private, as a clone in a
// home of mode 0700 is.
#ifndef QLNCL_TESTS_ANOTHER_USER_H
#define QLNCL_TESTS_ANOTHER_USER_H

#include <string>
#include <sys/types.h>

#include "helpers.h"

class AnotherUser {
 public:
  static constexpr uid_t kUid = 4242;
  static constexpr gid_t kGid = 4242;

  AnotherUser();
  // Why no run as that user can be made here; empty when one can.
  const std::string &WhyNot() const { return why_not_; }
  // A shell command that runs the copy of the tool as that user, with
  // `args` as they are given.
  std::string Command(const std::string &args) const;

 private:
  TempDir copy_;
  std::string why_not_;
};

#endif

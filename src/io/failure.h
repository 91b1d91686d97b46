// What went wrong, as a routine of io/ returns it for its caller to tell.
#ifndef QLNCL_FAILURE_H
#define QLNCL_FAILURE_H

#include <optional>
#include <string>

// "WHAT: WHY" as the console tells it; a file that cannot be opened has
// no why and is told in the tool's own words.
struct Failure {
  std::string what;  // a path, "standard output", ...; empty: none
  std::string why;   // empty: `what` cannot be opened
};

// None when all went well.
using Failed = std::optional<Failure>;

// The failure in one line, "WHAT: WHY" ("WHY" without a what), as a
// module hands it back.
inline std::string MessageOf(const Failure &failure) {
  return failure.what.empty() ? failure.why : failure.what + ": " + failure.why;
}

#endif

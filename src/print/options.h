// The options of a print job, as the command line gives them.
#ifndef QLNCL_PRINT_OPTIONS_H
#define QLNCL_PRINT_OPTIONS_H

#include <vector>

struct PrintOptions {
  const char *queue = nullptr;        // none: the user's default destination
  int copies = 0;                     // 0: the destination's default
  const char *sides = nullptr;        // none: the destination's default
  std::vector<const char *> options;  // more job options, "NAME=VALUE" each
};

#endif

#include "io/module.h"

#include <climits>
#include <unistd.h>
#include <vector>

Failed LoadModule(const std::string &file, void *&lib) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 && exe[0] == '/' ? std::string(exe, size_t(n)) : std::string();
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::vector<std::string> places;
  if (!dir.empty()) places = {dir + file, dir + QLNCL_MODULE_DIR "/" + file};
  if (QLNCL_MODULE_INSTALLED[0] == '/') places.push_back(QLNCL_MODULE_INSTALLED "/" + file);
  // why a module that is there failed to load (out of memory, say) is kept over a later place's lack of one
  lib = nullptr;
  std::string why;
  bool missing = true;
  for (const std::string &place : places) {
    if ((lib = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL))) return {};
    std::string failed = dlerror();
    if (missing) why = failed;
    missing = missing && access(place.c_str(), F_OK) != 0;
  }
  if (dir.empty()) why = "the program's own path is unknown (no /proc/self/exe); " + why;
  return Failure{"", why};
}

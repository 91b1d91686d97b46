/*
 * Looks up a paper's size through libpaper; an unknown name leaves width and height as they were.
 */
#include "pdf/paper.h"

#include <cstdlib>
#include <paper.h>

Failed PaperSize(const char *named, double &width, double &height) {
  paperinit();
  char *system = named ? nullptr : systempapername();
  std::string name = named ? named : system ? system : "a4";
  free(system);
  const struct paper *p = paperinfo(name.c_str());
  if (p) width = paperpswidth(p), height = paperpsheight(p);
  // After this p is only tested for null, not followed.
  paperdone();
  if (p) return {};
  return Failure{(named ? "--paper '" : "the system's paper '") + name + "'", "not a paper name that libpaper knows"};
}

// The paper of the sheets, by name through libpaper.
#ifndef QLNCL_PDF_PAPER_H
#define QLNCL_PDF_PAPER_H

#include <string>

// The size in points of the paper named, else of the system's (PAPERSIZE,
// /etc/papersize), else of A4; false with the reason for a name libpaper
// does not know.
bool PaperSize(const char *name, double &width, double &height, std::string &why);

#endif

// The paper of the sheets, by name through libpaper.
#ifndef QLNCL_PDF_PAPER_H
#define QLNCL_PDF_PAPER_H

#include "io/failure.h"

// The size in points of the paper named, else of the system's (PAPERSIZE,
// /etc/papersize), else of A4; what went wrong for a name libpaper does
// not know.
Failed PaperSize(const char *name, double &width, double &height);

#endif

// Record formatter: one record of the input, numbered and wrapped, into
// the listing.
#ifndef QLNCL_RECORD_H
#define QLNCL_RECORD_H

#include <string_view>

#include "io/stream.h"
#include "listing/layout.h"
#include "listing/number_field.h"

class RecordFormatter {
 public:
  RecordFormatter(const Layout &layout, OutStream &out) : layout_(layout), out_(out) {}

  // Writes the next record of `in`, numbered `number`, and returns how
  // many output lines it took; `feed` tells whether the record held a
  // form feed (its page ends with it).
  long PutLine(InStream &in, long number, bool &feed);
  // Writes the records from `number` on that each go on one output line
  // as they are, at most `most` of them, and returns how many; it stops
  // before the first that needs a closer look (PutLine).
  long PutPlain(InStream &in, long number, long most);

 private:
  const Layout &layout_;
  OutStream &out_;
  NumberField field_;
};

#endif

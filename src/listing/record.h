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
  // Writes the records from `number` on that go on their lines as they
  // are (fewer than w columns, or ASCII, its tabs expanded, cut every w
  // columns) while fewer than `most` output lines are written, and
  // returns how many records, the lines in `lines`; it stops before the
  // first that needs a closer look (PutLine), which may be one whose
  // first line it has begun: PutLine goes on with it next.
  long PutPlain(InStream &in, long number, long most, long &lines);
  // Counts without writing them the records PutPlain would write, at
  // most `most` of them.
  long CountPlain(InStream &in, long most);
  // The output lines of the next record of `in`, numbered `number`, as
  // PutLine tells them, and whether it held a form feed; a record whose
  // columns are its bytes is only counted, any other is written.
  long Lines(InStream &in, long number, bool &feed);

 private:
  const Layout &layout_;
  OutStream &out_;
  NumberField field_;
  FieldRun run_;  // of PutPlain's fields, on from one call to the next
  // Whether PutPlain looks at 80 bytes of each record at once: where the
  // records of its last call took 16 bytes or more on average (where
  // most end in their first sixteen, those are looked at first).
  bool wide_ = true;
  long started_ = -1;  // the columns of the next record's first line PutPlain wrote, or -1
};

#endif

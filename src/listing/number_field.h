// The number field: the line number right-aligned in five columns, then
// ": "; a longer number is written in full.
#ifndef QLNCL_NUMBER_FIELD_H
#define QLNCL_NUMBER_FIELD_H

#include <cstddef>
#include <string_view>

// Records come in order, so the field of the one before is changed in
// place where it can be: its last digit within a ten, counted up into the
// next.
class NumberField {
 public:
  NumberField() { Write(0); }
  std::string_view Of(long n);

 private:
  void Write(long n);
  bool Step(long n);

  char text_[32];
  size_t len_;
  long number_ = 0;
};

#endif

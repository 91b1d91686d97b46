#include "pdf/geometry.h"

#include <algorithm>
#include <utility>

namespace {

// Whether the bound edge of a `width` x `height` sheet is its left (and
// on a back its right), rather than its top (and bottom).
bool BoundAtTheSide(double width, double height, const Binding &b) {
  bool upright = width <= height;
  return b.sides == Binding::kOneSided || (b.sides == Binding::kLongEdge) == upright;
}

}  // namespace

double SheetGeometry::SlotX(int k) const {
  return kSheetMargin + bind_x + double(k % across) * (slot_width + kGutter);
}
double SheetGeometry::SlotY(int k) const {
  return kSheetMargin + bind_y + double(k / across) * (slot_height + kGutter);
}

SheetGeometry SheetGeometry::Back() const {
  SheetGeometry back = *this;
  if (alternates) back.bind_x = back.bind_y = 0;
  return back;
}
// The folio's ink rises about 0.8 em above its baseline and falls about
// 0.25 em below it: each stays within kGutter / 2 of its slot.
double SheetGeometry::FolioY(int k) const { return SlotY(k) + slot_height + kNoteGap + 0.8 * note_size; }
double SheetGeometry::NoteY(int k) const { return SlotY(k) - kNoteGap - 0.25 * note_size; }

Failed SheetOf(double width, double height, bool landscape, int up, long columns, long lines, const FontMetrics &font,
               const Binding &binding, SheetGeometry &g) {
  if ((up == 2) != landscape) std::swap(width, height);  // 2 up is landscape, --landscape turns it
  g.width = width, g.height = height, g.up = up;
  g.across = up == 4 || (up == 2 && width > height) ? 2 : 1;
  g.down = up / g.across;
  bool side = BoundAtTheSide(width, height, binding);
  g.bind_x = side ? binding.length : 0;
  g.bind_y = side ? 0 : binding.length;
  g.alternates = binding.sides != Binding::kOneSided;
  g.slot_width = (width - 2 * kSheetMargin - g.bind_x - (g.across - 1) * kGutter) / g.across;
  g.slot_height = (height - 2 * kSheetMargin - g.bind_y - (g.down - 1) * kGutter) / g.down;
  double across = g.slot_width / (double(std::max(columns, 1L)) * font.advance);
  double down = g.slot_height / (double(std::max(lines, 1L)) * font.height);
  g.size = std::min({kMaxFontSize, across, down});
  g.cell = font.advance * g.size;
  g.pitch = font.height * g.size;
  g.ascent = font.ascent * g.size;
  g.capacity = std::max(lines, long(g.slot_height / g.pitch + 1e-9));
  g.spill = std::max(g.capacity, std::min(lines + lines / 10, long(g.slot_height / g.size + 1e-9)));
  g.grid_width = std::min(g.slot_width, double(std::max(columns, 1L)) * g.cell);
  // a gutter between rows holds the folio of one slot and the note of the next
  g.note_size = std::min({g.size, kNoteSize, g.down > 1 ? (kGutter - 2 * kNoteGap) / 2.1 : kNoteSize});
  if (g.size >= kMinFontSize) return {};
  bool bound = binding.length > 0;
  return Failure{bound ? "--binding" : "--pdf", "a page of " + std::to_string(columns) + " columns and " +
                                                    std::to_string(lines) + " lines does not fit the paper" +
                                                    (bound ? " less the binding margin" : "") +
                                                    " in a font of 1 pt or more"};
}

void TurnedPage(const SheetGeometry &upright, const Binding &binding, long &columns, long &lines) {
  double width = upright.height, height = upright.width;
  bool side = BoundAtTheSide(width, height, binding);
  columns = long((width - 2 * kSheetMargin - (side ? binding.length : 0)) / upright.cell + 1e-9);
  lines = long((height - 2 * kSheetMargin - (side ? 0 : binding.length)) / upright.pitch + 1e-9);
}

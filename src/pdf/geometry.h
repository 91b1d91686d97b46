// The sheet's geometry: where each listing page goes and at what size,
// from the paper, the font's metrics and the nominal page alone.
//
//     x = slot x + column * cell      y = slot y + line * pitch + ascent
//
// The font size and the pitch are one for the whole document: the
// largest size, up to 12 pt, at which a nominal page (its widest line and
// its lines) fits inside a slot, the slots side by side inside the
// margins with a gutter between them.  2 up lie side by side on a
// landscape sheet (one above the other on a portrait one), 4 up in two
// rows of two.  A binding margin adds to the margin of the bound edge:
// the left of every sheet printed on one side; printed on both, the edge
// the sheet turns over, which alternates between front and back (left on
// fronts and right on backs where the sheet is upright and turns over its
// long edge, top and bottom where it turns over its top).  Pure: no I/O.
#ifndef QLNCL_PDF_GEOMETRY_H
#define QLNCL_PDF_GEOMETRY_H

#include "io/failure.h"

// A font's metrics, in ems: a cell's advance, the ascent, and the line's
// height (ascent and descent).
struct FontMetrics {
  double advance, ascent, height;
};

// How the sheets are to be printed, and bound.
struct Binding {
  enum Sides { kOneSided, kLongEdge, kShortEdge } sides = kOneSided;  // two-sided, turning over that edge
  double length = 0;  // the binding margin, in points
};

struct SheetGeometry {
  double width = 0, height = 0;  // the sheet, in points
  int up = 1, across = 1, down = 1;
  double slot_width = 0, slot_height = 0;
  double size = 0;     // the font size
  double cell = 0;     // a column's width
  double pitch = 0;    // a line's height
  double ascent = 0;   // from a line's top to its baseline
  long capacity = 0;   // lines of a slot: the nominal page's at least
  long spill = 0;      // lines a slot takes closed up (PitchOf): at most a tenth more than the nominal page's
  double grid_width = 0;  // the nominal page's columns, within the slot
  double note_size = 0;   // of the folio under a slot and the note over it, outside the grid
  double bind_x = 0, bind_y = 0;  // the binding margin left of the slots, or above them
  bool alternates = false;        // two-sided: on a back it is right of them, or below

  // The geometry of a back, the other side of a sheet: the same but for
  // where the binding margin lies.
  SheetGeometry Back() const;

  // The pitch of a slot that holds a whole page of `lines`: the slot's
  // pitch, or for a page of more than `capacity` and up to `spill` lines
  // the pitch that closes the page up to fill the slot, never below the
  // glyphs' height (one em), so that no line touches the next.
  double PitchOf(long lines) const { return lines > capacity ? slot_height / double(lines) : pitch; }

  // Where slot k (0 to up - 1) of a sheet begins: its top left corner,
  // from the sheet's top left.
  double SlotX(int k) const;
  double SlotY(int k) const;
  // The baselines of the folio under slot k and of the note over it: a
  // line of note_size in the margin or the gutter, clear of the grid.
  double FolioY(int k) const;
  double NoteY(int k) const;
};

constexpr double kSheetMargin = 36, kGutter = 18, kMaxFontSize = 12, kMinFontSize = 1;
constexpr double kNoteSize = 8, kNoteGap = 2;  // the folio's and the note's largest size, and their gap to the slot

// The geometry of sheets (of their fronts) of a paper `width` x `height`
// points (as the paper is named, portrait), turned when `landscape`, `up`
// listing pages a sheet, for a nominal page of `columns` and `lines`,
// bound as `binding` says; what went wrong when the page does not fit in
// a font of 1 pt or more.
Failed SheetOf(double width, double height, bool landscape, int up, long columns, long lines, const FontMetrics &font,
               const Binding &binding, SheetGeometry &sheet);

// The page that fills the sheet of `upright` turned, one page a sheet,
// bound as `binding` says, at the font size of `upright`: its columns
// and lines.
void TurnedPage(const SheetGeometry &upright, const Binding &binding, long &columns, long &lines);

#endif

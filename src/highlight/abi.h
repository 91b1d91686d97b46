// The highlighter's interface: a module of its own (qlncl-highlight.so)
// that the PDF writer loads only when it highlights, so that no other run
// loads Qt or KSyntaxHighlighting.  It styles the source lines of one
// listing, each a whole line given in turn, its state carried to the next.
// Several highlighters may style the lines of one file, each in a thread
// of its own: one from the start state at a line while another is still
// on the lines before it, its lines styled again where its state turns
// out not to be the one carried.
#ifndef QLNCL_HIGHLIGHT_ABI_H
#define QLNCL_HIGHLIGHT_ABI_H

#include <cstddef>

#include "io/module_entry.h"

extern "C" {

// The style of `length` bytes of a line from byte `offset`.
struct HighlightSpan {
  size_t offset, length;
  unsigned rgb;  // 0xRRGGBB
  int bold, italic;
};

// A highlighter for the language named (the library's names, any case),
// or, without one, for the language of each file it is given; `theme`
// null for "Printing".  Null with the reason in `why` (what it names
// comes first, as in "--language 'x': ...").
QLNCL_ENTRY void *qlncl_highlight_open(const char *language, const char *theme, char *why, size_t size);
// The lines that follow are a new file's, its state from the start: its
// language the one named, else the one its name or its first bytes
// `head` (its first lines, `n` bytes) say (highlight/language.h); no
// name (null): plain.  `budget` (qlncl_highlight_budget) is the file's,
// the same for every highlighter that styles its lines.  False when no
// language is to be had: its lines are drawn plain; -1 when it fails (out
// of memory).
QLNCL_ENTRY int qlncl_highlight_file(void *highlighter, const char *file_name, const char *head, size_t n,
                                     void *budget);
// The next line is the file's line `number` (from 1), styled from `state`
// (qlncl_highlight_state of this highlighter; null: the start state).
// The lines that follow are `how` (HighlightHow) styled; each line's
// bytes add to the file's allowance of time however it is styled.
enum HighlightHow {
  kHighlightSpans,   // for their spans
  kHighlightBeside,  // beside others, for their state alone: not weighed
};
QLNCL_ENTRY void qlncl_highlight_resume(void *highlighter, long number, const void *state, int how);
// The state after the last line styled, or null when out of memory; and
// whether two of them (of one highlighter) are the same, so that the
// lines that follow are styled the same from either.
QLNCL_ENTRY void *qlncl_highlight_state(void *highlighter);
QLNCL_ENTRY int qlncl_highlight_same(const void *state, const void *other);
QLNCL_ENTRY void qlncl_highlight_free_state(void *state);
// What a file may cost (highlight/bound.h), or null when out of memory.
QLNCL_ENTRY void *qlncl_highlight_budget(void);
QLNCL_ENTRY void qlncl_highlight_free_budget(void *budget);
// Styles the next line, `n` bytes of any kind (UTF-8 or not); `spans` is
// set to the styled runs, in order, valid until the next call.  Returns
// their number, or SIZE_MAX when it fails (out of memory).
QLNCL_ENTRY size_t qlncl_highlight_line(void *highlighter, const char *text, size_t n, const HighlightSpan **spans);
// What the last call had to tell, for the console ("line 12: ..."), or
// null: a line cut at kLineCap (told for every such line), or a file's
// highlighting that went past its bound (highlight/bound.h) or that Qt
// complained of, from where its lines are drawn plain; `ends` is set
// when it is one of those.
QLNCL_ENTRY const char *qlncl_highlight_notice(void *highlighter, int *ends);
QLNCL_ENTRY void qlncl_highlight_close(void *highlighter);
// No call lets an exception out.

}

using HighlightOpen = decltype(&qlncl_highlight_open);
using HighlightFile = decltype(&qlncl_highlight_file);
using HighlightLine = decltype(&qlncl_highlight_line);
using HighlightResume = decltype(&qlncl_highlight_resume);
using HighlightState = decltype(&qlncl_highlight_state);
using HighlightSame = decltype(&qlncl_highlight_same);
using HighlightFreeState = decltype(&qlncl_highlight_free_state);
using HighlightBudget = decltype(&qlncl_highlight_budget);
using HighlightFreeBudget = decltype(&qlncl_highlight_free_budget);
using HighlightNotice = decltype(&qlncl_highlight_notice);
using HighlightClose = decltype(&qlncl_highlight_close);

#endif

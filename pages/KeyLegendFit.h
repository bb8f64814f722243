// How the text on a key of the device picture (its legend, or the function it was given) is fitted
// into the key: whole on one line in the key's own face if it can be, else whole on one line in a
// smaller face of the same family down to a readable floor, else whole on two lines broken between
// words (own face first, smaller down to the floor), else at the floor cut with an ellipsis at its
// end: on two lines when the first ends between words, else on one (and on one where the key
// holds no more). Nothing is drawn past the key's text box, and no line is broken inside a word.
// The whole text is the key's tooltip's business (up to kKeyTipLength characters, below).
// A text far longer than any key shows (a hand-edited macro name of any length) is fitted and
// drawn from its start only: as much as fills the key's lines at the floor several times over,
// cut between grapheme clusters and ended with an ellipsis. It shows as the whole text would,
// and any length costs about what a short name costs.
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

// The smallest face a key's text takes, in the font table's sizes (before DPI scaling): below it
// a legend is no longer read at a glance.
constexpr int kKeyLegendFloorSize = 8;

struct KeyLegendFit {
    int font = -1;   // font id: the key's own or a smaller face of it
    UINT style = 0;  // DrawText style
    RECT rc{};  // where the text is drawn: the text box, or the band of two lines in its middle
    CDuiString text;  // what is drawn: the text, or the start of a very long one and an ellipsis
};

// Fits text (as shown) of font id font into box (the key's text box, inside its border).
KeyLegendFit FitKeyLegend(DuiLib::CPaintManagerUI* pm, const CDuiString& text, int font,
                          const RECT& box);

// The most characters of a name a key's tooltip holds: a tip wraps its text into lines, which
// costs far more than the text's length, and past some ten lines nobody reads a tip.
constexpr int kKeyTipLength = 500;
// A name as a key's tooltip holds it: whole up to kKeyTipLength characters, else its start, cut
// between grapheme clusters, and an ellipsis.
CDuiString KeyTipText(const CDuiString& name);

}  // namespace pages

#pragma once

class QWidget;

namespace lumaro {

// Puts the focus back into a box once the move that left it has settled (a box refused on
// leaving it), its text selected; nothing when the box is gone or disabled by then.
void focusBackLater(QWidget* box);

// Gives the keyboard back to a widget once a modal dialog opened over it has closed: its window
// (and, in the frame, its sub-window) is made active again and the widget takes the focus.
// Nothing when the widget is gone, hidden or disabled by then.
void giveKeysBack(QWidget* widget);

} // namespace lumaro

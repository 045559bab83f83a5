#pragma once

class QWidget;

namespace lumaro {

// Puts the focus back into a box once the move that left it has settled (a box refused on
// leaving it), its text selected; nothing when the box is gone or disabled by then.
void focusBackLater(QWidget* box);

} // namespace lumaro

// The one way the UI thread waits inside a handler: a local event loop in which the window keeps
// painting and the user can go on typing into a text box, while every other input is held back
// until the outermost wait has ended. A handler that waits therefore never runs a command inside
// its wait, and input made during it reaches the window it was meant for, in order, before any
// box that the handler opens afterwards.
#pragma once

class QEventLoop;

namespace kestrel {

// Runs loop until it quits (UI thread). Held back: clicks, keys and the wheel on anything but a
// text box (and there Return and Enter, which start commands). A window closed meanwhile closes:
// closing the main window stops every transfer, which ends the wait.
// They are delivered, in the order they were made, as posted events once the outermost wait has
// ended; input to a modal dialog opened during the wait is not held.
void runWaitLoop(QEventLoop& loop);

}  // namespace kestrel

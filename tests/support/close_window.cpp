// close-window PID: asks every shown top-level window of process PID on $DISPLAY to close, the
// way a window manager does when the user presses a window's close button (a WM_DELETE_WINDOW
// client message). Exit 0 when at least one window was asked, 1 when none was found, 2 when the
// display cannot be opened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Reads a single 32-bit CARDINAL from the window. A property that is absent or of another type
// yields no items, so the count test turns it down.
bool ownedBy(Display* display, Window window, Atom pidAtom, unsigned long pid) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                         &format, &count, &after, &data) == Success;
    // Xlib hands back format 32 data as an array of C longs, even where a long is 64 bits wide,
    // hence the unsigned long cast.
    const bool owned = read && data != nullptr && format == 32 && count == 1 &&
                       *reinterpret_cast<unsigned long*>(data) == pid;
    if (data != nullptr) XFree(data);
    return owned;
}

bool takesDeleteWindow(Display* display, Window window, Atom deleteAtom) {
    Atom* protocols = nullptr;
    int count = 0;
    // A zero status means the window has no protocol list, and then there is nothing to free.
    if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
    bool found = false;
    for (int i = 0; i < count; ++i) found = found || protocols[i] == deleteAtom;
    XFree(protocols);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: close-window PID\n");
        return 2;
    }
    const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "close-window: cannot open the display\n");
        return 2;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Only direct children of the root are listed, which is where a top-level window sits unless a
    // window manager has reparented it into a frame.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    std::vector<Window> targets;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            continue;
        }
        // Both tests must hold: a window that does not announce WM_DELETE_WINDOW is left alone and
        // does not count towards exit code 0.
        if (ownedBy(display, children[i], pidAtom, pid) &&
            takesDeleteWindow(display, children[i], deleteAtom)) {
            targets.push_back(children[i]);
        }
    }
    if (children != nullptr) XFree(children);

    for (Window window : targets) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocolsAtom;
        // Format 32 selects the data.l members: the first holds the protocol atom, the second a
        // timestamp.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteAtom);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    // Pushes out the queued messages and waits for the server to process them. Exit code 0 thus
    // says that windows were asked, not that they have closed.
    XSync(display, False);
    XCloseDisplay(display);
    return targets.empty() ? 1 : 0;
}

/*
 * Each class here opens its own connection to the X server, selects the events it needs and closes
 * the connection when destroyed. Constructors that select events end with XSync, so the server has
 * the selection before the caller goes on to cause something. Times are taken when an event is
 * read here, not from the server's stamp. ok() must be true before the other methods are used,
 * since they pass the connection to Xlib unchecked.
 */
#include "x_watch.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <set>

namespace window_bench {

namespace {

// Whether window W says (by _NET_WM_PID, as SDL and ffplay set it) that process PID made it.
bool made_by(Display* x, Window w, pid_t pid) {
    const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    // Asks for one 32-bit item. Xlib hands such items back as longs, even where a long has 64
    // bits, hence the cast. A window without the property gives no items and so false.
    const bool made = XGetWindowProperty(x, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                         &items, &after, &value) == Success &&
                      value != nullptr && items == 1 &&
                      static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value)) == pid;
    if (value != nullptr) XFree(value);
    return made;
}

}  // namespace

KeyWatch::KeyWatch(const std::string& display, pid_t pid) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    const Window root = DefaultRootWindow(x_);
    Window root_again, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x_, root, &root_again, &parent, &children, &count);
    // Looks at the root's direct children and stops at the first match; window_ stays 0 if there
    // is none, which is what ok() reports.
    for (unsigned i = 0; i < count && window_ == 0; ++i) {
        if (made_by(x_, children[i], pid)) window_ = children[i];
    }
    if (children != nullptr) XFree(children);
    if (window_ == 0) return;
    // Key presses may be selected by many clients at once; SDL's messages to the root and the
    // window's changes reach every client that asks for the root's substructure.
    XSelectInput(x_, window_, KeyPressMask | StructureNotifyMask);
    XSelectInput(x_, root, SubstructureNotifyMask);
    XSync(x_, False);
}

KeyWatch::~KeyWatch() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

bool KeyWatch::key_then_change(Clock::time_point* key, Clock::time_point* change) {
    bool pressed = false;
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < limit) {
        // Xlib may already hold events it has read from the socket, which poll would not show, so
        // its queue is checked first. The 50 ms timeout lets the loop return to its 5 s limit when
        // nothing arrives.
        if (XPending(x_) == 0) {
            pollfd p = {ConnectionNumber(x_), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(x_, &e);
        const auto now = Clock::now();
        // The first press counts and later ones leave *key alone. Changes read before it fall
        // through both branches and are dropped.
        if (e.type == KeyPress && e.xkey.window == window_ && !pressed) {
            *key = now;
            pressed = true;
        } else if (pressed && touches_window(e)) {
            *change = now;
            return true;
        }
    }
    return false;
}

bool KeyWatch::touches_window(const XEvent& e) const {
    switch (e.type) {
        case ClientMessage:
            return e.xclient.window == window_;
        case ConfigureNotify:
            // For events selected through the root, the `window` field still names the window that
            // changed; the root is in the `event` field.
            return e.xconfigure.window == window_;
        case UnmapNotify:
            return e.xunmap.window == window_;
        case DestroyNotify:
            return e.xdestroywindow.window == window_;
        default:
            return false;
    }
}

Screen::Screen(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    root_ = DefaultRootWindow(x_);
    XWindowAttributes a;
    XGetWindowAttributes(x_, root_, &a);
    // A 1920x1080 screen gives (960, 540).
    cx_ = a.width / 2;
    cy_ = a.height / 2;
}

Screen::~Screen() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

unsigned long Screen::middle() {
    // Reading from the root also takes in the windows shown above it, so this is what is on the
    // screen at that point.
    XImage* image = XGetImage(x_, root_, cx_, cy_, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
}

Window Screen::window_of(pid_t pid) {
    return find(root_, pid, 0);
}

void Screen::watch_keys(Window w) {
    // Sets the mask of this client alone; what the program itself has selected on its window is
    // unaffected.
    XSelectInput(x_, w, KeyPressMask);
    XSync(x_, False);
}

bool Screen::key_seen(Clock::time_point* when) {
    // Does not block: it empties the queue up to the first press and returns false if there is
    // none. The window need not be compared, as keys are selected on the watched one alone.
    while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == KeyPress) {
            *when = Clock::now();
            return true;
        }
    }
    return false;
}

Window Screen::find(Window w, pid_t pid, int depth) {
    if (made_by(x_, w, pid)) {
        XWindowAttributes a;
        // IsViewable asks that the ancestors be mapped too. A match that is not viewable does not
        // end the search: its children are still tried.
        if (XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable) return w;
    }
    // The root is depth 0, so a client inside a window manager's frame is at depth 2; windows at
    // depth 3 are tested, but not their children.
    if (depth >= 3) return 0;
    Window root_again, parent, *children = nullptr;
    unsigned count = 0;
    Window hit = 0;
    if (XQueryTree(x_, w, &root_again, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && hit == 0; ++i) hit = find(children[i], pid, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return hit;
}

MapWatch::MapWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (x_ == nullptr) return;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
}

MapWatch::~MapWatch() {
    if (x_ != nullptr) XCloseDisplay(x_);
}

int MapWatch::mapped_since() {
    // Waits until the server has handled all earlier requests of this connection, which brings the
    // events it has already sent into the queue read below.
    XSync(x_, False);
    std::set<Window> made;
    int maps = 0;
    while (XPending(x_) > 0) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type == CreateNotify) made.insert(e.xcreatewindow.window);
        // A window's creation is reported before its mapping, so one pass is enough. A window
        // mapped, unmapped and mapped again counts as two.
        if (e.type == MapNotify && made.count(e.xmap.window) != 0) ++maps;
    }
    return maps;
}

}  // namespace window_bench

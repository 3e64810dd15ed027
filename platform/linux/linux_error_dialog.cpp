/*
 * Shows an error text and blocks until the user dismisses it, by one of two routes that share no
 * state. One runs a desktop dialog program as a child process and judges by its exit status
 * whether the text was shown. The other opens an Xlib window: the text is decoded to code points,
 * wrapped by dialog_lines, measured to size the window, and painted when the server asks for it.
 * XDialog must be constructed, opened and then run, in that order, because each step uses what the
 * one before it set up. The display and font belong to show_x_window and have to outlive the
 * dialog.
 */
#include "linux_error_dialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// POSIX leaves the declaration of this variable to the program. It has to stand outside the
// namespace to name the C library's own variable.
extern char** environ;

namespace linux_host {
namespace {

// The length of the UTF-8 sequence at `at` that is one character, or 0 where there is none.
size_t utf8_length(const std::string& s, size_t at, uint32_t* code = nullptr) {
    // Going through uint8_t matters where char is signed: a byte such as 0xE2 would otherwise
    // compare as a negative number.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        // The smallest value that needs this many bytes. Anything lower is an overlong form and is
        // refused below: E0 80 80 decodes to 0, which is under 0x800.
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        // Continuation bytes (80 to BF) cannot start a character, C0 and C1 could only start
        // overlong forms, and F5 upwards would pass 0x10FFFF.
        return 0;
    }
    // A sequence cut short by the end of the string counts as none, and this check keeps the loop
    // below from reading past the end.
    if (at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Surrogates (D800 to DFFF) are not characters, so their three-byte forms are refused too.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (code != nullptr) *code = value;
    return length;
}

// The characters of valid UTF-8.
std::u32string characters(const std::string& text) {
    std::u32string out;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = '?';
        // On a bad byte utf8_length returns 0 and leaves code alone, so the byte becomes '?'. The
        // minimum of 1 keeps the loop moving forward.
        const size_t length = std::max<size_t>(utf8_length(text, at, &code), 1);
        out += static_cast<char32_t>(code);
        at += length;
    }
    return out;
}

// The reverse of characters(), which hands on only values that fit these four ranges. U+00E9, for
// example, becomes C3 A9.
std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Whether the locale the environment names uses UTF-8.
bool locale_is_utf8() {
    const char* name = nullptr;
    // The first variable that is set and not empty decides, in the order the C library gives them:
    // LC_ALL overrides LC_CTYPE, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') break;
    }
    if (name == nullptr || name[0] == '\0') return false;
    std::string lower;
    for (const char* c = name; *c != '\0'; ++c) lower += static_cast<char>(std::tolower(*c));
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Runs argv[0] from PATH with the environment `env`, its output thrown away (standard output
// carries karvelo's one line alone), and waits for it: its exit status, or -1 when it could
// not be started or did not exit.
int run_tool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // The pointers lead into the strings of args and env, which must stay unchanged until the
    // spawn call returns. args needs at least the program's name, since argv[0] is what gets
    // looked up.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // karvelo ignores SIGPIPE; the tool starts as any program does.
    sigset_t defaults;
    // A signal that is ignored stays ignored across exec, so the child would inherit that setting.
    // The signals in this set are put back to their default action before the tool starts.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without this flag the set given above has no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], &files, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return -1;
    int raw = 0;
    // A signal handled here can interrupt the wait while the child still runs, so EINTR means
    // waiting again. Giving up then would leave the child unreaped and its dialog still open.
    while (waitpid(child, &raw, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A tool killed by a signal has no exit status and gives -1, the same as one that did not
    // start.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

// A newline counts as a control character here and comes out as \x0A, so text with line breaks
// that should survive has to be joined on afterwards, as error_window_text does. A backslash in
// the input is left as it is, so the result cannot be turned back into the original bytes with
// certainty.
std::string displayable(const std::string& bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = utf8_length(bytes, at);
        const auto byte = static_cast<uint8_t>(bytes[at]);
        if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            // Just the one byte is spelled out and the next is examined afresh, so a broken
            // sequence does not swallow good text after it: E2 82 41 gives \xE2\x82A.
            ++at;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return out;
}

std::vector<std::string> dialog_lines(const std::string& text, size_t columns) {
    // A width of 0 would make cut and next 0 below, and the inner loop would then remove nothing
    // and not end.
    columns = std::max<size_t>(columns, 8);
    std::vector<std::string> lines;
    const std::u32string all = characters(text);
    size_t start = 0;
    // The comparison is <= so that an empty text, or one ending in a newline, still yields its
    // last, empty line. The final paragraph sets start to size + 1, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(U'\n', start);
        if (end == std::u32string::npos) end = all.size();
        std::u32string paragraph = all.substr(start, end - start);
        // The body runs at least once, so an empty paragraph becomes one blank line.
        do {
            size_t cut = paragraph.size();
            size_t next = cut;
            if (paragraph.size() > columns) {
                // The last space that keeps the line within bounds, if it is not too far back.
                const size_t space = paragraph.rfind(U' ', columns);
                // The search starts at index columns, since a space there still leaves a full line
                // before it. With 20 columns, a space at 10 to 20 is used and dropped; if the last
                // one is at 9 or earlier, the line is cut at 20 characters instead of being left
                // mostly empty.
                if (space != std::u32string::npos && space >= columns / 2) {
                    cut = space;
                    next = space + 1;
                } else {
                    cut = next = columns;
                }
            }
            lines.push_back(utf8(paragraph.substr(0, cut)));
            paragraph.erase(0, next);
        } while (!paragraph.empty());
        start = end + 1;
    }
    return lines;
}

bool show_with_desktop_tool(const std::string& title, const std::string& text) {
    // Either tool needs a desktop session to show on.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x == nullptr || x[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
        return false;
    }
    // The text is UTF-8, whatever the locale: a tool in another one is given UTF-8 for the
    // characters and keeps its language.
    std::vector<std::string> env;
    const bool utf8_locale = locale_is_utf8();
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (!utf8_locale && entry.rfind("LC_ALL=", 0) == 0) {
            // LC_ALL would override the LC_CTYPE added below, so it is not passed on. Its value
            // moves to LC_MESSAGES, which governs the language of messages; 7 is the length of
            // "LC_ALL=".
            env.push_back("LC_MESSAGES=" + entry.substr(7));
            continue;
        }
        if (!utf8_locale && entry.rfind("LC_CTYPE=", 0) == 0) continue;
        env.push_back(entry);
    }
    if (!utf8_locale) env.push_back("LC_CTYPE=C.UTF-8");
    // Arguments as a vector, never through a shell: a file's name is only ever text.
    const std::vector<std::vector<std::string>> tools = {
        {"zenity", "--error", "--title=" + title, "--no-markup", "--width=480", "--text=" + text},
        {"kdialog", "--title", title, "--error", text},
    };
    // Each tool blocks until its dialog is closed. Any other status, such as -1 for a tool that is
    // not installed, moves on to the next one.
    for (const auto& tool : tools) {
        // 0: closed with its button; 1: closed otherwise (Esc, the window's close).
        const int status = run_tool(tool, env);
        if (status == 0 || status == 1) return true;
    }
    return false;
}

namespace {

// Our own dialog on the X server: an error sign, the text in the server's fonts (so no
// locale is involved), an OK button; it takes the keyboard itself when no window manager
// would give it.
class XDialog {
  public:
    // The size is worked out here, before any window exists, because open() creates the window
    // with it and fixes it there.
    XDialog(Display* x, XFontStruct* font, bool wide, const std::string& text)
        : x_(x), screen_(DefaultScreen(x)), font_(font), wide_(wide) {
        lay_out(text);
        pick_colours();
    }
    // Both handles are tested because they stay unset until open() has run. The font and display
    // are left to the caller.
    ~XDialog() {
        if (gc_ != nullptr) XFreeGC(x_, gc_);
        if (window_ != 0) XDestroyWindow(x_, window_);
    }
    XDialog(const XDialog&) = delete;
    XDialog& operator=(const XDialog&) = delete;

    void open(const std::string& title);
    // Until Esc, Enter, Space, a click or the window manager's close.
    void run();

  private:
    static constexpr int MARGIN = 16;
    static constexpr int ICON = 32;
    static constexpr int BUTTON_WIDTH = 80;

    void lay_out(const std::string& text);
    void pick_colours();
    unsigned long colour(unsigned short r, unsigned short g, unsigned short b,
                         unsigned long otherwise) const;
    void name_window(const std::string& title);
    bool window_manager_present() const;
    void draw_line(const std::string& line, int y) const;
    void draw() const;
    bool closes(const XEvent& event) const;

    Display* x_;
    int screen_;
    XFontStruct* font_;
    // Whether the font is indexed by 16-bit Unicode values; draw_line chooses its encoding by
    // this.
    bool wide_;
    std::vector<std::string> lines_;
    int char_width_ = 1;
    int line_height_ = 1;
    int button_height_ = 1;
    int width_ = 0;
    int height_ = 0;
    unsigned long black_ = 0;
    unsigned long white_ = 0;
    unsigned long background_ = 0;
    unsigned long red_ = 0;
    unsigned long button_colour_ = 0;
    Window window_ = 0;
    GC gc_ = nullptr;
    Atom delete_window_ = None;
    // Set in open() before the window is mapped, and read in run() when the server reports the
    // mapping.
    bool managed_ = false;
};

void XDialog::lay_out(const std::string& text) {
    // The widest glyph stands for every character, which is exact for a fixed-width font. The
    // minimum of 1 prevents a division by zero below.
    char_width_ = std::max<int>(font_->max_bounds.width, 1);
    line_height_ = font_->ascent + font_->descent + 3;
    const int screen_width = DisplayWidth(x_, screen_);
    // Text may fill two thirds of the screen less the icon and margins, within 20 to 72
    // characters. With 7-pixel characters, a 1920-pixel screen gives (1280 - 80) / 7 = 171, held
    // to 72, and a 640-pixel one gives 346 / 7 = 49.
    const size_t columns = static_cast<size_t>(
        std::clamp((screen_width * 2 / 3 - ICON - 3 * MARGIN) / char_width_, 20, 72));
    lines_ = dialog_lines(text, columns);
    size_t widest = 0;
    // Counted in characters, not bytes, or accented text would make the window too wide.
    for (const std::string& line : lines_) widest = std::max(widest, characters(line).size());
    button_height_ = line_height_ + 10;
    const int text_width = static_cast<int>(std::max<size_t>(widest, 24)) * char_width_;
    width_ = MARGIN * 3 + ICON + text_width;
    // A single line of text may be lower than the icon, so the icon's height is the least. The
    // three margins are above the text, between text and button, and below the button.
    const int text_height = std::max(static_cast<int>(lines_.size()) * line_height_, ICON);
    height_ = MARGIN * 3 + text_height + button_height_;
}

unsigned long XDialog::colour(unsigned short r, unsigned short g, unsigned short b,
                              unsigned long otherwise) const {
    XColor c = {};
    // X colour channels have 16 bits. Multiplying by 257 repeats the byte, so 0xF2 becomes 0xF2F2
    // and 0xFF becomes the full 0xFFFF.
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    return XAllocColor(x_, DefaultColormap(x_, screen_), &c) ? c.pixel : otherwise;
}

void XDialog::pick_colours() {
    black_ = BlackPixel(x_, screen_);
    white_ = WhitePixel(x_, screen_);
    background_ = colour(0xF2, 0xF2, 0xF2, white_);
    red_ = colour(0xC0, 0x1C, 0x28, black_);
    button_colour_ = colour(0xD8, 0xD8, 0xD8, black_);
}

void XDialog::name_window(const std::string& title) {
    XStoreName(x_, window_, title.c_str());
    const Atom utf8_string = XInternAtom(x_, "UTF8_STRING", False);
    // XStoreName sets the older title property, which does not say that its bytes are UTF-8. This
    // one carries that type, and window managers that know it prefer it.
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_NAME", False), utf8_string, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.c_str()),
                    static_cast<int>(title.size()));
    Atom type = XInternAtom(x_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // For 32-bit property data Xlib expects an array of long, even where long has 64 bits. Atom is
    // an unsigned long, so its address can be passed directly.
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    char res_name[] = "karvelo";
    char res_class[] = "karvelo";
    XClassHint class_hint = {res_name, res_class};
    XSetClassHint(x_, window_, &class_hint);
}

// A window manager following the EWMH convention keeps this property on the root window. One that
// does not is taken as absent, and the dialog then takes the keyboard itself.
bool XDialog::window_manager_present() const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* check = nullptr;
    XGetWindowProperty(x_, RootWindow(x_, screen_),
                       XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                       &actual, &format, &count, &after, &check);
    const bool present = check != nullptr && count == 1;
    // Xlib allocated the buffer, so it is freed whatever the count turned out to be.
    if (check != nullptr) XFree(check);
    return present;
}

void XDialog::open(const std::string& title) {
    const int left = std::max(0, (DisplayWidth(x_, screen_) - width_) / 2);
    const int top = std::max(0, (DisplayHeight(x_, screen_) - height_) / 2);
    window_ = XCreateSimpleWindow(x_, RootWindow(x_, screen_), left, top, width_, height_, 1,
                                  black_, background_);
    // Events are chosen before the window is mapped, so that the first Expose and the MapNotify
    // that run() waits for are not missed.
    XSelectInput(x_, window_, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
    name_window(title);
    delete_window_ = XInternAtom(x_, "WM_DELETE_WINDOW", False);
    // With this protocol the close button sends a ClientMessage, which closes() recognises.
    // Without it a window manager would typically cut the connection, and Xlib would end the whole
    // process.
    XSetWMProtocols(x_, window_, &delete_window_, 1);
    XSizeHints size = {};
    size.flags = PMinSize | PMaxSize;
    // Equal minimum and maximum sizes ask the window manager not to resize the window, as the
    // layout is not worked out again.
    size.min_width = size.max_width = width_;
    size.min_height = size.max_height = height_;
    XSetWMNormalHints(x_, window_, &size);
    XWMHints hints = {};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(x_, window_, &hints);
    // Without a window manager nobody gives the window the keyboard: it takes it itself.
    managed_ = window_manager_present();
    // Mapping comes after the title, protocols and hints because a window manager reads them when
    // the window is mapped.
    XMapRaised(x_, window_);
    gc_ = XCreateGC(x_, window_, 0, nullptr);
    XSetFont(x_, gc_, font_->fid);
}

// y is the baseline of the text, not its top.
void XDialog::draw_line(const std::string& line, int y) const {
    const std::u32string chars = characters(line);
    const int left = MARGIN * 2 + ICON;
    if (wide_) {
        std::vector<XChar2b> glyphs;
        for (const char32_t c : chars) {
            // The 16-bit drawing call cannot hold characters beyond U+FFFF, so they show as '?'.
            // Others are split high byte first: U+20AC becomes 20 and AC.
            const uint32_t code = c > 0xFFFF ? '?' : c;
            glyphs.push_back(
                {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)});
        }
        XDrawString16(x_, window_, gc_, left, y, glyphs.data(), static_cast<int>(glyphs.size()));
    } else {
        std::string latin1;
        // The first 256 Unicode values match Latin-1, so those characters go through as single
        // bytes and the rest become '?'.
        for (const char32_t c : chars) latin1 += c > 0xFF ? '?' : static_cast<char>(c);
        XDrawString(x_, window_, gc_, left, y, latin1.data(), static_cast<int>(latin1.size()));
    }
}

void XDialog::draw() const {
    // The error sign: a red disc with a white bar and dot.
    XSetForeground(x_, gc_, red_);
    // Xlib measures arcs in 64ths of a degree, so this is a full circle.
    XFillArc(x_, window_, gc_, MARGIN, MARGIN, ICON, ICON, 0, 360 * 64);
    XSetForeground(x_, gc_, white_);
    XFillRectangle(x_, window_, gc_, MARGIN + ICON / 2 - 2, MARGIN + 7, 4, 12);
    XFillRectangle(x_, window_, gc_, MARGIN + ICON / 2 - 2, MARGIN + 22, 4, 4);
    XSetForeground(x_, gc_, black_);
    int y = MARGIN + font_->ascent;
    for (const std::string& line : lines_) {
        draw_line(line, y);
        y += line_height_;
    }
    const int button_x = (width_ - BUTTON_WIDTH) / 2;
    const int button_y = height_ - MARGIN - button_height_;
    XSetForeground(x_, gc_, button_colour_);
    XFillRectangle(x_, window_, gc_, button_x, button_y, BUTTON_WIDTH, button_height_);
    XSetForeground(x_, gc_, black_);
    // XDrawRectangle covers one pixel more than the width and height given, hence the - 1 to keep
    // the outline on the filled area.
    XDrawRectangle(x_, window_, gc_, button_x, button_y, BUTTON_WIDTH - 1, button_height_ - 1);
    XDrawString(x_, window_, gc_, button_x + (BUTTON_WIDTH - 2 * char_width_) / 2,
                button_y + (button_height_ + font_->ascent - font_->descent) / 2, "OK", 2);
}

bool XDialog::closes(const XEvent& event) const {
    switch (event.type) {
        case KeyPress: {
            // Index 0 is the key's unshifted symbol, so Shift or Caps Lock makes no difference.
            // The cast is needed because Xlib takes a non-const event.
            const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
            return key == XK_Escape || key == XK_Return || key == XK_KP_Enter || key == XK_space;
        }
        case ButtonPress:
            // A press anywhere in the window closes it; the OK button is just drawn and has no
            // area of its own to test.
            return true;
        case ClientMessage:
            return static_cast<Atom>(event.xclient.data.l[0]) == delete_window_;
        default:
            return false;
    }
}

void XDialog::run() {
    for (;;) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == MapNotify && !managed_) {
            // Focus can be given only to a viewable window. Asking before MapNotify risks a
            // BadMatch error, which Xlib's default handler answers by ending the process.
            XSetInputFocus(x_, window_, RevertToPointerRoot, CurrentTime);
        } else if (event.type == Expose && event.xexpose.count == 0) {
            draw();
        } else if (closes(event)) {
            return;
        }
    }
}

}  // namespace

bool show_x_window(const std::string& title, const std::string& text) {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return false;
    // A font with Unicode's characters where the server has one, the server's own otherwise.
    XFontStruct* font =
        XLoadQueryFont(x, "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso10646-1");
    const bool wide = font != nullptr;
    if (font == nullptr) font = XLoadQueryFont(x, "fixed");
    if (font == nullptr) {
        XCloseDisplay(x);
        return false;
    }
    {
        // The inner block destroys the dialog, which frees its graphics context and window, while
        // the font and connection it uses still exist.
        XDialog dialog(x, font, wide, text);
        dialog.open(title);
        dialog.run();
    }
    XFreeFont(x, font);
    XCloseDisplay(x);
    return true;
}

}  // namespace linux_host

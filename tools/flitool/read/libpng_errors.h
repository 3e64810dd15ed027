// libpng's error and warning handlers, for its readers and writers alike.
#ifndef KARVELO_FLITOOL_LIBPNG_ERRORS_H
#define KARVELO_FLITOOL_LIBPNG_ERRORS_H

#include <png.h>

#include <cstdio>

// libpng reports errors by longjmp; the message is kept here so that the C++ side can throw
// once it is back in its own frame.
struct PngErrorSlot {
    char message[200];
};

inline void on_png_error(png_structp png, png_const_charp message) {
    auto* slot = static_cast<PngErrorSlot*>(png_get_error_ptr(png));
    std::snprintf(slot->message, sizeof slot->message, "%s", message);
    png_longjmp(png, 1);
}

inline void on_png_warning(png_structp, png_const_charp) {}

#endif

// What the page's JavaScript (page_library.js) does for the web platform.
#ifndef KARVELO_WEB_PAGE_H
#define KARVELO_WEB_PAGE_H

#include <cstdint>

extern "C" {

// Gives the page the processor for `ms` milliseconds, or until an input event ends the wait:
// 1 when the time ran out, 0 when the wait was ended early.
int web_yield(double ms);
// The page's clock in milliseconds, less the time the player was paused (out of view).
double web_page_now_ms();
// Milliseconds since local midnight.
double web_time_of_day_ms();

// The page's files (web_file.cpp): the number of the download `path` names, or 0 when there is
// none to be had; let go of it.
int web_file_open(const char* path);
void web_file_close(int file);
// Up to `count` bytes from `position` into `into`: the bytes put there (fewer only at the end
// of the file), or -1 when they have not arrived yet.
int web_file_read(int file, uint32_t position, uint8_t* into, int count);
// The file's size once its download has ended, -1 before.
double web_file_size(int file);

// The picture's canvas: shown with its 2D context, or 0 when there is none to be had.
int web_display_open(const char* title);
void web_display_close();
// The player's box in device pixels.
int web_viewport_width();
int web_viewport_height();
// 1 when the canvas is to hold the picture's own 320x200 pixels, which the browser scales;
// 0 when it holds the place's device pixels.
int web_display_browser_scales();
// Where the picture goes, in device pixels, and the canvas's pixels: canvas_width x
// canvas_height, four bytes (R, G, B, A) each, or null while there is no picture (black).
void web_display_place(int x, int y, int width, int height, int canvas_width, int canvas_height,
                       const uint8_t* rgba);
// Rows [first, end) of the place changed; `drawn`: the picture has more than one colour.
void web_display_show(int first, int end, int drawn);
}

#endif

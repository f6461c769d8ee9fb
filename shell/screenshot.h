// Screenshots: 24-bit BMP files of the picture being drawn, with a PNG of the
// same picture written beside each.
#pragma once
#include <string>

// Writes the whole client area to "screenshot%05d.bmp" (number =
// trunc(clock_seconds() / 0.3) mod 100000) and its PNG in the current
// directory. On failure nothing is left behind, "Could not save screenshot
// <name>: <reason>" goes to standard error, and false is returned with the
// reason in *reason (when given).
bool take_screenshot(std::string* reason = nullptr);

// Fills out (at least 32 bytes) with the screenshot file name for a clock
// time in seconds; negative or non-finite times give number 0.
void screenshot_name(char* out, double seconds);

// Writes the w x h pixel region whose top-left corner is (x, y) in client
// pixels (y from the top) of the back buffer as a BMP file at path; when
// convert is set, also the same picture as PNG at path with its extension
// replaced by ".png" (appended when there is none). Every write, flush and
// close is checked. Returns true when every file is complete; otherwise false,
// with the reason (file and system error) in *reason when given, and no file
// of the pair left behind: a regular file that was begun is removed (a device
// such as /dev/full is left alone). w or h outside 1-32768 or a null path
// write nothing.
bool write_bmp(int x, int y, int w, int h, const char* path, bool convert, std::string* reason = nullptr);

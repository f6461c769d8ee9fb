// Screenshots: 24-bit BMP files of the picture being drawn, with a PNG of the
// same picture written beside each.
#pragma once

// Writes the whole client area to "screenshot%05d.bmp" (number =
// trunc(clock_seconds() / 0.3) mod 100000) and its PNG in the current directory.
void take_screenshot();

// Fills out (at least 32 bytes) with the screenshot file name for a clock
// time in seconds; negative or non-finite times give number 0.
void screenshot_name(char* out, double seconds);

// Writes the w x h pixel region whose top-left corner is (x, y) in client
// pixels (y from the top) of the back buffer as a BMP file at path; when
// convert is set, also the same picture as PNG at path with its extension
// replaced by ".png" (appended when there is none). Returns false, writing
// nothing, when the file cannot be created or w or h is outside 1-32768.
bool write_bmp(int x, int y, int w, int h, const char* path, bool convert);

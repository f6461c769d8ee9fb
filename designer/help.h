// The help overlay: the list of key commands, shown at start-up and toggled by F1.
#pragma once
#include <cstdint>

extern const char HELP_TEXT[];
// Draws the help text with its top-left corner at (x, y) pixels in the current font.
void draw_help(int32_t x, int32_t y, uint32_t colour);

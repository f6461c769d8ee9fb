// Outside text (file names, lines read from files) made safe to put into a line
// that draw_text will show: no byte of it can start a glyph escape or style code
// or break the line.
#pragma once
#include <string>

// A copy of text with every control byte (below 0x20, newline and tab included)
// and DEL (0x7F) replaced by '?'; other bytes, Latin-1 letters included, are
// kept. The result has no sequences, so it is drawn byte for byte and never
// changes the style of what follows it. Null gives "(null)".
std::string plain_text(const char* text);

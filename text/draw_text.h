// Drawing and measuring encoded text (text/markup.h) with the current font:
// left to right, proportional advances plus a letter gap of 0.13 x spacing_width,
// one textured quad per glyph, line breaks at newline bytes. Needs the GL
// context current.
#pragma once
#include <cstdint>

// Draws text with its first line's top-left corner at (x, y) (pixels, y down) in
// colour 0x00RRGGBB, glyph coverage blended as anti-aliasing (one, one minus
// source colour). margin > 0 (pixels, absolute x): a space before a word that
// would end past it breaks the line instead; 0: no wrapping. Size style codes
// switch the current font for scripts; the closing codes markup_text emits
// switch it back. A null text draws "NULL?"; an empty text or no current font
// draws nothing. Glyph escapes beyond glyph 511 are skipped. A sequence cut
// short by the terminator ends the text there; no byte past the terminator is
// read, whatever the bytes. GL attributes and matrices are restored; the
// current colour is left as colour.
void draw_text(int x, int y, int margin, const char* text, uint32_t colour);

// Width in pixels of text up to its first newline or its end, each glyph counted
// as its scaled width plus the letter gap. Sequences (a byte below 8 and the
// bytes it introduces) count 0, so Greek letters are not measured and scripts are
// measured at full size. A sequence cut short by the terminator ends the text;
// no byte past the terminator is read. 10 when no font is current.
int text_width(const char* text);

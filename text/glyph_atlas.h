// Building fonts from palette-indexed glyph data: the glyph atlas texture, its
// box-filtered mipmaps with the contrast of digits and Greek letters restored.
//
// Glyph data: records one after another, no header: width byte W, height byte H,
// then W x H palette indices row by row from the top of the glyph's cell (0xFF
// transparent). Record i is glyph i; reading stops after 512 records or at the
// end of the data. Needs the GL context current.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/font.h"

// Builds a font from glyph data of `length` bytes: lays the glyphs out in one
// RGBA atlas (rows of at most min(GL_MAX_TEXTURE_SIZE, 2048) texels, gap of
// height / 4 between cells), uploads it with mipmaps, registers the font and
// selects it when no font is current. Glyphs without a record, and a last record
// cut short by the end of the data, get width 0. An atlas larger than the GL
// allows ends the program through fatal_error ("Font '<name>' required texture
// of size WxH but GL_MAX_TEXTURE_SIZE=N"). Returns the new font.
Font* load_font_from_memory(const uint8_t* data, size_t length, const char* name);

// Fills red, green and blue (256 entries each, 0..1) with the toolkit palette:
// 0-15 the basic colours (index 8 grey 0.25), 16-39 a grey ramp from black to
// white, 40-255 a 6 x 6 x 6 colour cube.
void make_palette(float red[256], float green[256], float blue[256]);

// Uploads a width x height image of `components` (1..4) bytes per texel as level
// 0 of `target`, then each 2 x 2 box-filtered level down to 1 x 1. Rows are
// padded to multiples of 4 bytes. The buffer is overwritten by the smaller levels.
void upload_mipmapped_texture(uint32_t target, int components, int width, int height, uint8_t* buffer);

// Rewrites mipmap levels 1 and up of the font's atlas so that digits and glyphs
// 256..383 are stretched to full brightness and brightened by a 0.4 power curve.
void restore_mipmap_contrast(const Font* font);

// Registers a stand-in font under `name`: a 1 x 1 white atlas, height 1, every
// glyph 1 texel wide at (0, 0). Used when a font is asked for before any font
// was loaded. Selected when no font is current. Returns it.
Font* create_placeholder_font(const char* name);

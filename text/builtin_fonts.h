// The two fonts the program carries as glyph data: "normal" (anti-aliased,
// line height 13) and "small" (one-bit, line height 11), both rasterised from
// DejaVu Sans by tools/fontgen. The data is in text/fontdata/.
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint8_t NORMAL_GLYPH_DATA[];
extern const size_t NORMAL_GLYPH_DATA_SIZE;
extern const uint8_t SMALL_GLYPH_DATA[];
extern const size_t SMALL_GLYPH_DATA_SIZE;

// Builds and registers "normal" then "small" (load_font_from_memory); "normal"
// becomes the current font when none is current yet. Call once, right after the
// window is created (needs the GL context).
void load_builtin_fonts();

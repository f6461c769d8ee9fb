// The built-in glyph data and its registration.
#include "text/builtin_fonts.h"

#include "text/glyph_atlas.h"

const uint8_t NORMAL_GLYPH_DATA[] = {
#include "text/fontdata/normal_glyphs.inc"
};
const size_t NORMAL_GLYPH_DATA_SIZE = sizeof NORMAL_GLYPH_DATA;

const uint8_t SMALL_GLYPH_DATA[] = {
#include "text/fontdata/small_glyphs.inc"
};
const size_t SMALL_GLYPH_DATA_SIZE = sizeof SMALL_GLYPH_DATA;

void load_builtin_fonts() {
    load_font_from_memory(NORMAL_GLYPH_DATA, NORMAL_GLYPH_DATA_SIZE, "normal");
    load_font_from_memory(SMALL_GLYPH_DATA, SMALL_GLYPH_DATA_SIZE, "small");
}

// fontgen: rasterises DejaVu Sans with FreeType into the two built-in glyph sets
// of the text renderer and writes them as byte lists that text/builtin_fonts.cpp
// includes.
//
//   fontgen FONT.ttf OUTDIR      writes OUTDIR/normal_glyphs.inc and OUTDIR/small_glyphs.inc
//
// Glyph data format (per record): width byte, height byte, width x height palette
// indices row by row from the top of the cell, 0xFF transparent. Records 0..511.
//
// Sections: palette indices and font targets; glyph cells; rasterising one
// character; the two glyph sets; writing the files; main.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- palette indices and font targets ---------------------------------------

constexpr uint8_t TRANSPARENT = 0xFF;
constexpr uint8_t DARK_BLUE = 1;
constexpr uint8_t DARK_RED = 4;
constexpr uint8_t CYAN = 11;
constexpr uint8_t RED = 12;
constexpr uint8_t WHITE = 15;
constexpr uint8_t GREY_FIRST = 17;  // faintest coverage
constexpr uint8_t GREY_LAST = 39;   // full coverage
constexpr int RECORDS = 512;
constexpr int WHITE_THRESHOLD = 110;  // coverage from which a one-bit glyph pixel is set

// Lower-case Greek letters in glyph order (alpha .. omega, no final sigma), then
// the capitals in the same order (no U+03A2, which is unassigned).
constexpr uint32_t GREEK_LOWER[24] = {0x3B1, 0x3B2, 0x3B3, 0x3B4, 0x3B5, 0x3B6, 0x3B7, 0x3B8,
                                      0x3B9, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BE, 0x3BF, 0x3C0,
                                      0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9};
constexpr uint32_t GREEK_UPPER[24] = {0x391, 0x392, 0x393, 0x394, 0x395, 0x396, 0x397, 0x398,
                                      0x399, 0x39A, 0x39B, 0x39C, 0x39D, 0x39E, 0x39F, 0x3A0,
                                      0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3A6, 0x3A7, 0x3A8, 0x3A9};

// How one glyph set is rasterised and what its metrics must come out as.
struct FontTarget {
    const char* name;
    int pixel_size;     // FreeType pixel size (em height in pixels)
    int baseline;       // rows of the cell above the baseline
    int line_height;    // the tallest glyph must be exactly this tall
    int c_width;        // the glyph width of 'C' must be exactly this
    bool one_bit;       // monochrome hinting, white glyphs cut to their ink
};

// ---- glyph cells ------------------------------------------------------------

struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height palette indices
};

Glyph blank_glyph(int width, int height, uint8_t index) {
    Glyph g;
    g.width = width;
    g.height = height;
    g.pixels.assign(size_t(width) * size_t(height), index);
    return g;
}

// The 3 x 5 placeholder for codes without a character: red box, dark-red centre column.
Glyph placeholder_box() {
    Glyph g = blank_glyph(3, 5, RED);
    for (int r = 1; r <= 3; ++r) g.pixels[size_t(r) * 3 + 1] = DARK_RED;
    return g;
}

// Glyph 127 (delete): a small red box with a dark-red inner ring and a cyan centre.
Glyph delete_box() {
    Glyph g = blank_glyph(5, 7, RED);
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 3; ++c) g.pixels[size_t(r) * 5 + size_t(c)] = DARK_RED;
    for (int r = 2; r <= 4; ++r) g.pixels[size_t(r) * 5 + 2] = CYAN;
    return g;
}

// Coverage 0..255 to a palette index: none is transparent, the rest the grey ramp.
uint8_t coverage_index(int v) {
    if (v < 8) return TRANSPARENT;
    return uint8_t(GREY_FIRST + std::lround(double(v - 8) / (255 - 8) * (GREY_LAST - GREY_FIRST)));
}

// ---- rasterising one character -----------------------------------------------

// Coverage 0..255 of bitmap pixel (col, row) for grey or monochrome bitmaps.
int bitmap_coverage(const FT_Bitmap& bm, int col, int row) {
    const unsigned char* line = bm.buffer + long(row) * bm.pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return (line[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
    return line[col];
}

// Palette index of bitmap pixel (col, row): grey coverage, or white/transparent
// for one-bit glyphs.
uint8_t pixel_index(const FT_Bitmap& bm, int col, int row, bool white) {
    int v = bitmap_coverage(bm, col, row);
    if (white) return v >= WHITE_THRESHOLD ? WHITE : TRANSPARENT;
    return coverage_index(v);
}

// Renders character `code` into a top-aligned cell: the cell is the advance minus
// the one-pixel letter gap the renderer adds, widened if the ink reaches further;
// rows start at the top of the line, so the height is how far down the ink reaches
// (clipped to the line height). `white` draws every inked pixel in white.
Glyph render_char(FT_Face face, const FontTarget& t, uint32_t code, bool white) {
    FT_Int32 flags = FT_LOAD_RENDER | (t.one_bit ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 || FT_Load_Glyph(face, index, flags) != 0) {
        std::fprintf(stderr, "fontgen: %s: no glyph for U+%04X\n", t.name, unsigned(code));
        std::exit(1);
    }
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    int top = t.baseline - slot->bitmap_top;  // cell row of the bitmap's first row

    // Extent of the pixels that will be drawn, in bitmap columns and cell rows.
    int first_col = int(bm.width), last_col = -1, height = 1;
    for (int r = 0; r < int(bm.rows); ++r)
        for (int c = 0; c < int(bm.width); ++c)
            if (pixel_index(bm, c, r, white) != TRANSPARENT) {
                first_col = std::min(first_col, c);
                last_col = std::max(last_col, c);
                height = std::max(height, top + r + 1);
            }
    height = std::min(height, t.line_height);

    // Ink left of the pen origin moves into the cell. One-bit glyphs are cut to
    // their ink, so the renderer's one-pixel gap is the whole letter spacing.
    int left = slot->bitmap_left;
    if (last_col >= 0 && (t.one_bit || left + first_col < 0)) left = -first_col;
    int advance = int(std::lround(slot->advance.x / 64.0));
    int width = t.one_bit ? 1 : std::max(1, advance - 1);
    if (last_col >= 0) width = std::max(width, left + last_col + 1);

    Glyph g = blank_glyph(width, height, TRANSPARENT);
    for (int r = 0; r < int(bm.rows); ++r) {
        int row = top + r;
        if (row < 0 || row >= height) continue;
        for (int c = 0; c < int(bm.width); ++c) {
            uint8_t p = pixel_index(bm, c, r, white);
            if (p != TRANSPARENT) g.pixels[size_t(row) * size_t(width) + size_t(left + c)] = p;
        }
    }
    return g;
}

// ---- the two glyph sets --------------------------------------------------------

// "normal": anti-aliased grey glyphs for printable ASCII, the pound sign, broken
// bar and not sign, and the Greek letters at 256..303; placeholders elsewhere.
std::vector<Glyph> normal_set(FT_Face face, const FontTarget& t) {
    std::vector<Glyph> set(RECORDS);
    for (int i = 0; i < 256; ++i) set[size_t(i)] = placeholder_box();
    for (int i = 33; i <= 126; ++i) set[size_t(i)] = render_char(face, t, uint32_t(i), i == '"');
    for (int i : {163, 166, 172}) set[size_t(i)] = render_char(face, t, uint32_t(i), false);
    set[32] = blank_glyph(2, 1, TRANSPARENT);
    set[9] = blank_glyph(16, 1, TRANSPARENT);
    set[127] = delete_box();
    for (int k = 0; k < 24; ++k) {
        set[size_t(256 + k)] = render_char(face, t, GREEK_LOWER[k], false);
        set[size_t(280 + k)] = render_char(face, t, GREEK_UPPER[k], false);
    }
    for (int i = 304; i < RECORDS; ++i) set[size_t(i)] = blank_glyph(1, 1, DARK_BLUE);
    return set;
}

// "small": one-bit white glyphs for 33 and 35..126; single pixels elsewhere.
std::vector<Glyph> small_set(FT_Face face, const FontTarget& t) {
    std::vector<Glyph> set(RECORDS);
    for (int i = 0; i < RECORDS; ++i) set[size_t(i)] = blank_glyph(1, 1, DARK_BLUE);
    set[0] = blank_glyph(1, 1, TRANSPARENT);
    set[32] = blank_glyph(1, 1, TRANSPARENT);
    for (int i = 33; i <= 126; ++i)
        if (i != '"') set[size_t(i)] = render_char(face, t, uint32_t(i), true);
    return set;
}

// Stops with a message when the set misses its line height or 'C' width.
void check_metrics(const std::vector<Glyph>& set, const FontTarget& t) {
    int tallest = 1;
    for (const Glyph& g : set) tallest = std::max(tallest, g.height);
    if (tallest != t.line_height || set['C'].width != t.c_width) {
        std::fprintf(stderr, "fontgen: %s: line height %d (want %d), 'C' width %d (want %d)\n", t.name,
                     tallest, t.line_height, set['C'].width, t.c_width);
        std::exit(1);
    }
}

// ---- writing the files ----------------------------------------------------------

void write_set(const std::vector<Glyph>& set, const FontTarget& t, const std::string& dir) {
    std::vector<uint8_t> bytes;
    for (const Glyph& g : set) {
        bytes.push_back(uint8_t(g.width));
        bytes.push_back(uint8_t(g.height));
        bytes.insert(bytes.end(), g.pixels.begin(), g.pixels.end());
    }
    std::string path = dir + "/" + t.name + "_glyphs.inc";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "// Glyph data of the built-in font \"%s\" (%zu bytes), made by tools/fontgen\n"
                    "// from DejaVu Sans at %d pixels. Do not edit; run the generator again.\n",
                 t.name, bytes.size(), t.pixel_size);
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "0x%02X,%s", bytes[i], (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : "");
    std::fclose(f);
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

// ---- main -----------------------------------------------------------------------

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen FONT.ttf OUTDIR\n");
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", argv[1]);
        return 1;
    }
    const FontTarget normal{"normal", 10, 10, 13, 7, false};
    const FontTarget small{"small", 9, 9, 11, 5, true};
    for (const FontTarget* t : {&normal, &small}) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(t->pixel_size));
        std::vector<Glyph> set = t->one_bit ? small_set(face, *t) : normal_set(face, *t);
        check_metrics(set, *t);
        write_set(set, *t, argv[2]);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}

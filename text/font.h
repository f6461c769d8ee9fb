// Fonts and the font registry: loaded fonts built from glyph data and derived
// fonts that draw a loaded font's atlas at another size, weight or slant. Text is
// always drawn with the one current font, chosen by a descriptor such as "small"
// or "normal:big:bold". Needs the GL context current (texture sizes are read from GL).
#pragma once
#include <cstdint>

#include "util/dynarray.h"

constexpr int FONT_GLYPHS = 512;          // glyph indices 0..511
constexpr int32_t LOADED_FONT_ORIGIN = 512;  // style origin of a font built from glyph data

struct Font;

// How a font draws its base font's glyphs. Compared byte for byte (records_equal).
struct FontStyle {
    Font* base;          // loaded font whose glyph shapes and metrics are used
    float width_scale;   // horizontal magnification, 1 = natural
    float height_scale;  // vertical magnification, 1 = natural
    float skew;          // slant as a ratio (named and matched; drawing does not shear)
    float boldness;      // extra advance as a fraction of the glyph width
    int32_t origin;      // LOADED_FONT_ORIGIN for a loaded font, 0 for a derived font
    int32_t reserved;    // always 0
};

// {null, 1, 1, 0, 0, 0, 0}.
constexpr FontStyle DEFAULT_FONT_STYLE{nullptr, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0};

struct Font {
    uint32_t texture;                    // GL name of the glyph atlas (shared by derived fonts)
    int32_t glyph_x[FONT_GLYPHS];        // cell x of each glyph in the atlas, texels
    int32_t glyph_y[FONT_GLYPHS];        // cell y, texels
    int32_t glyph_width[FONT_GLYPHS];    // texels; 0 for glyphs the data did not supply
    int32_t texture_width;               // atlas size of mipmap level 0 as GL reports it
    int32_t texture_height;
    uint8_t max_width;                   // widest glyph, texels
    uint8_t height;                      // tallest glyph = line height = cell height, texels
    uint8_t c_width;                     // width of 'C' plus 1 (255 at most): letter spacing unit
    char* name;                          // owned: "normal", "small" or a derived name
    FontStyle style;
};

// Registry state. font_registry holds Font pointers (registered_fonts is its bound
// typed view); it is created when the first font is registered and never released.
extern DynArray font_registry;
extern Font** registered_fonts;
extern Font* current_font;           // null until the first font is loaded
extern FontStyle current_style;      // the style last selected or requested
extern uint8_t line_height;          // base height x height scale of the current font, pixels
extern uint8_t spacing_width;        // base C width x width scale of the current font, pixels

// Registered fonts (0 before the first registration).
uint32_t font_count();
// Appends a font to the registry, creating the registry on first use.
void register_font(Font* font);

// Selects the font named by descriptor: nothing when the current font's name
// equals it ignoring ASCII case, otherwise set_font_style(parse_font_descriptor()).
// A null descriptor does nothing.
void set_font(const char* descriptor);
// Nothing when style equals current_style byte for byte; otherwise selects
// find_or_create_font(style) and stores style as current_style.
void set_font_style(FontStyle style);
// Turns a descriptor ("name:key=value:key...") into a style. An unknown name
// takes the current font's base (or a random registered font's); unknown keys
// and keys that need a value but have none are ignored; updates that would make
// a field non-finite are dropped. With no font registered at all, a placeholder
// font (1 x 1 white texture, every glyph 1 texel wide) is registered under the
// whole descriptor and used as the base. A null descriptor reads as "".
FontStyle parse_font_descriptor(const char* descriptor);
// The registered font whose style scores best above 0 against style (the later
// registered wins a tie), or a new derived font named after its differences,
// e.g. "normal:width=1.65:height=1.5:boldness=0.05". A null base takes the
// current font's base.
Font* find_or_create_font(FontStyle style);
// Similarity of a candidate style to a requested one: 1 for an exact match,
// -1000 for a different base, lower the further the scales, boldness and skew
// lie apart. Byte-identical styles score 1 even when their fields are not finite.
float style_similarity(FontStyle requested, FontStyle candidate);
// Makes font current and sets current_style, line_height and spacing_width from
// it (saturated to 0..255). Nothing when it is already current or null.
void select_font(Font* font);
// A new registered font sharing font's texture, with copies of its glyph tables,
// sizes, metrics, name and style.
Font* clone_font(const Font* font);
// Recomputes max width, the texture size (from GL, mipmap level 0) and the C width.
void refresh_font_metrics(Font* font);

// True when the two names are equal ignoring ASCII case.
bool names_equal_ignoring_case(const char* a, const char* b);

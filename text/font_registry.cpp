// The font registry: registration, selection, matching styles to fonts and
// deriving new fonts from loaded ones.
#include "text/font.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/strings.h"

DynArray font_registry{};
Font** registered_fonts = nullptr;
Font* current_font = nullptr;
FontStyle current_style = DEFAULT_FONT_STYLE;
uint8_t line_height = 0;
uint8_t spacing_width = 0;

uint32_t font_count() { return font_registry.elem_size == 0 ? 0 : font_registry.count; }

void register_font(Font* font) {
    if (font_registry.elem_size == 0) {
        font_registry = dynarray_create(sizeof(Font*));
        dynarray_bind(&font_registry, &registered_fonts);
    }
    dynarray_append(&font_registry, &font);
}

bool names_equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lower_ascii(*a) != lower_ascii(*b)) return false;
        if (*a == 0) return true;
    }
}

void set_font(const char* descriptor) {
    if (!descriptor) return;
    if (current_font && names_equal_ignoring_case(current_font->name, descriptor)) return;
    set_font_style(parse_font_descriptor(descriptor));
}

void set_font_style(FontStyle style) {
    if (records_equal(style, current_style)) return;
    select_font(find_or_create_font(style));
    current_style = style;
}

// Width or height difference of two scaled sizes, counted in 5 % steps of the
// scale or in half-texel steps of the scaled size, whichever is smaller.
static double size_steps(double scale_a, double size_a, double scale_b, double size_b) {
    double ratio_steps = std::fabs(std::log(scale_a / scale_b)) / std::log(1.05);
    double texel_steps = std::fabs(size_a * scale_a - size_b * scale_b) / 0.5;
    return std::fmin(ratio_steps, texel_steps);
}

float style_similarity(FontStyle a, FontStyle b) {
    if (a.base != b.base) return -1000.0f;
    if (records_equal(a, b)) return 1.0f;
    double max_width = a.base ? a.base->max_width : 0;
    double height = a.base ? a.base->height : 0;
    double dw = size_steps(a.width_scale, max_width, b.width_scale, max_width);
    double dh = size_steps(a.height_scale, height, b.height_scale, height);
    double score = 1.0 - (std::fabs(double(a.boldness) - b.boldness) / 0.02 + (dw + dh) / 2 +
                          std::fabs(double(a.skew) - b.skew) / 0.05);
    return float(score);
}

// Appends ":key=value" to name when the field differs from its default.
static void append_field(std::string& name, const char* key, float value, float default_value) {
    if (value == default_value) return;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ":%s=%g", key, double(value));
    name += buffer;
}

Font* find_or_create_font(FontStyle style) {
    if (!style.base && current_font) style.base = current_font->style.base;
    Font* best = nullptr;
    float best_score = 0.0f;
    Font* template_font = style.base;
    float template_score = -1e20f;
    for (uint32_t i = font_count(); i-- > 0;) {
        Font* font = registered_fonts[i];
        float score = style_similarity(style, font->style);
        if (score > best_score) {
            best = font;
            best_score = score;
        }
        if (score > template_score && font->style.origin == LOADED_FONT_ORIGIN) {
            template_font = font;
            template_score = score;
        }
    }
    if (best) return best;
    if (!template_font) return current_font;  // nothing registered at all

    Font* clone = clone_font(template_font->style.base ? template_font->style.base : template_font);
    style.origin = 0;
    style.reserved = 0;
    clone->style = style;
    std::string name = clone->name;
    append_field(name, "width", style.width_scale, 1.0f);
    append_field(name, "height", style.height_scale, 1.0f);
    append_field(name, "boldness", style.boldness, 0.0f);
    append_field(name, "skew", style.skew, 0.0f);
    string_assign(&clone->name, name.c_str());
    refresh_font_metrics(clone);
    return clone;
}

// Truncates a metric to 0..255 (NaN gives 0).
static uint8_t saturate_metric(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

void select_font(Font* font) {
    if (!font || font == current_font) return;
    current_font = font;
    current_style = font->style;
    const Font* base = font->style.base ? font->style.base : font;
    line_height = saturate_metric(double(base->height) * font->style.height_scale);
    spacing_width = saturate_metric(double(base->c_width) * font->style.width_scale);
}

Font* clone_font(const Font* font) {
    Font* clone = static_cast<Font*>(std::malloc(sizeof(Font)));
    *clone = *font;
    string_duplicate(&clone->name, font->name);
    register_font(clone);
    return clone;
}

void refresh_font_metrics(Font* font) {
    int widest = 0;
    for (int32_t w : font->glyph_width) widest = w > widest ? w : widest;
    font->max_width = uint8_t(widest > 255 ? 255 : widest);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    font->texture_width = w;
    font->texture_height = h;
    int c = font->glyph_width['C'] + 1;
    font->c_width = uint8_t(c > 255 ? 255 : (c < 0 ? 0 : c));
}

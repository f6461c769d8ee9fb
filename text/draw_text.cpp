// Text layout and drawing: one textured quad per glyph in one glBegin/glEnd
// block, broken only where a size code selects another font.
#include "text/draw_text.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "shell/draw2d.h"
#include "text/font.h"
#include "text/markup.h"
#include "util/numbers.h"
#include "util/strings.h"

// The letter gap factor applied to spacing_width (single precision).
constexpr float LETTER_GAP = 0.13f;

static bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// a + d as a pixel coordinate, saturated.
static int add_pixels(int a, double d) { return saturate_pixel(double(a) + d); }

// A float style field from a double, kept finite.
static float style_field(double v) {
    if (!(v == v)) return 0.0f;
    return float(v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : v);
}

// Glyph width of g in the style's base font (0 past the glyph table).
static int base_glyph_width(const FontStyle& style, int g) {
    const Font* base = style.base ? style.base : current_font;
    return g >= 0 && g < FONT_GLYPHS ? base->glyph_width[g] : 0;
}

// Bytes the sequence starting at text takes for measuring (1 for a plain
// glyph), or 0 when the text ends inside it. Glyph escapes and style codes are
// complete only when none of their bytes is the terminator; the other bytes
// below 8 introduce that many further bytes. No byte past the terminator is read.
static size_t measured_sequence(const char* text) {
    int v = char_code(text[0]);
    if (v >= 8) return 1;
    if (v == GLYPH_ESCAPE || v == STYLE_CODE) return complete_sequence_length(text);
    for (int i = 1; i <= v; ++i)
        if (text[i] == 0) return 0;
    return size_t(v) + 1;
}

// Width of text up to its end or a newline (or any white space when
// stop_at_space), per text_width.
static int measure(const char* text, bool stop_at_space) {
    if (!current_font) return 10;
    int gap = int(spacing_width * LETTER_GAP + 0.5);
    FontStyle s = current_font->style;
    double sum = 0;
    while (*text != 0 && *text != '\n' && !(stop_at_space && is_white_space(*text))) {
        size_t n = measured_sequence(text);
        if (n == 0) break;
        if (n == 1) sum += std::trunc(base_glyph_width(s, char_code(*text)) * double(s.width_scale) * (1.0 + s.boldness) + 0.5) + gap;
        text += n;
    }
    return saturate_pixel(sum);
}

int text_width(const char* text) { return measure(text ? text : "NULL?", false); }

void draw_text(int x, int y, int margin, const char* text, uint32_t colour) {
    if (!text) text = "NULL?";
    if (*text == 0 || !current_font) return;

    const FontStyle s0 = current_font->style;
    FontStyle s = s0;
    float pen_x = float(x);
    int line_y = y;
    int previous_shift = 0;

    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT);
    overlay_begin();
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, current_font->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    double su = 1.0 / current_font->texture_width;
    double sv = 1.0 / current_font->texture_height;
    glColor3ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour));
    glBegin(GL_QUADS);

    const char* p = text;
    while (*p != 0) {
        int c = char_code(*p);
        int g = c;
        if (c == GLYPH_ESCAPE || c == STYLE_CODE) {
            // A sequence cut short by the terminator ends the text.
            if (complete_sequence_length(p) == 0) break;
        }
        if (c == GLYPH_ESCAPE) {
            g = read_glyph_escape(p + 1);
            p += GLYPH_ESCAPE_BYTES;
            if (g >= FONT_GLYPHS) continue;
        } else if (c == STYLE_CODE) {
            int kind = char_code(p[1]);
            const char* d = p + 2;
            p += STYLE_CODE_BYTES;
            if (kind == STYLE_KIND_SIZE) {
                int size = 0, shift = 0;
                read_size_code(d, &size, &shift);
                double f = size / 256.0;
                s.width_scale = style_field(f * s0.width_scale);
                s.height_scale = style_field(f * s0.height_scale);
                line_y = add_pixels(line_y, previous_shift);
                const Font* base = s0.base ? s0.base : current_font;
                previous_shift = saturate_pixel(std::trunc(shift * double(base->height) * s0.height_scale + 128)) / 256;
                line_y = add_pixels(line_y, -double(previous_shift));
                glEnd();
                set_font_style(s);
                glBegin(GL_QUADS);
            } else if (kind == STYLE_KIND_PEN_X) {
                pen_x = float(read_pen_x_code(d));
            }
            continue;
        } else if (c == '\n') {
            pen_x = float(x);
            line_y = add_pixels(line_y, std::trunc(current_font->height * double(s.height_scale) + 0.5) + 1);
            ++p;
            continue;
        } else {
            ++p;
        }

        int w = base_glyph_width(s, g);
        double advance = std::floor(w * double(s.width_scale) * (1.0 + s.boldness) + 0.5 + spacing_width * LETTER_GAP);
        float next_x = float(pen_x + advance);
        if (margin != 0 && g == ' ') {
            // A space breaks the line when the word after it would cross the margin.
            if (pen_x + measure(p, true) > margin) {
                next_x = float(x);
                line_y = add_pixels(line_y, current_font->height + 1);
            }
        } else {
            const Font* f = current_font;
            double s0t = f->glyph_x[g] * su, s1t = s0t + f->glyph_width[g] * su;
            double t0 = f->glyph_y[g] * sv, t1 = t0 + f->height * sv;
            double qw = f->glyph_width[g] * double(s.width_scale);
            double qh = f->height * double(s.height_scale);
            glTexCoord2d(s0t, t0);
            glVertex2d(pen_x, line_y);
            glTexCoord2d(s1t, t0);
            glVertex2d(pen_x + qw, line_y);
            glTexCoord2d(s1t, t1);
            glVertex2d(pen_x + qw, line_y + qh);
            glTexCoord2d(s0t, t1);
            glVertex2d(pen_x, line_y + qh);
        }
        pen_x = next_x;
    }

    glEnd();
    overlay_end();
    glPopAttrib();
}

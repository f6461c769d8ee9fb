// Glyph atlas builder. Sections: palette; mipmap upload; contrast restoration;
// loading a font from glyph data; the placeholder font.
#include "text/glyph_atlas.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/error_log.h"
#include "util/numbers.h"
#include "util/strings.h"

constexpr int ATLAS_SIZE_CAP = 2048;  // rows never longer than this, whatever GL allows

// ---- palette ------------------------------------------------------------------

void make_palette(float red[256], float green[256], float blue[256]) {
    for (int i = 0; i < 16; ++i) {
        float level = (i & 8) ? 1.0f : 0.5f;
        red[i] = (i & 4) ? level : 0.0f;
        green[i] = (i & 2) ? level : 0.0f;
        blue[i] = (i & 1) ? level : 0.0f;
    }
    red[8] = green[8] = blue[8] = 0.25f;
    for (int i = 16; i < 40; ++i) red[i] = green[i] = blue[i] = float(i - 16) / 23.0f;
    for (int i = 40; i < 256; ++i) {
        int j = i - 40;
        red[i] = 0.2f * float(j % 6);
        green[i] = 0.2f * float((j / 6) % 6);
        blue[i] = 0.2f * float(j / 36);
    }
}

// ---- mipmap upload --------------------------------------------------------------

static GLenum pixel_format(int components) {
    switch (components) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

// Bytes per row of a level, padded to the default 4-byte unpack alignment.
static size_t row_bytes(int components, int width) { return (size_t(components) * size_t(width) + 3) & ~size_t(3); }

void upload_mipmapped_texture(uint32_t target, int components, int width, int height, uint8_t* buffer) {
    if (components < 1 || components > 4 || width < 1 || height < 1) return;
    GLenum format = pixel_format(components);
    glTexImage2D(target, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, buffer);
    int level = 0;
    while (width > 1 || height > 1) {
        int w2 = (width + 1) / 2, h2 = (height + 1) / 2;
        size_t stride = row_bytes(components, width), stride2 = row_bytes(components, w2);
        // The new level is written over the start of the buffer: each texel's
        // destination lies at or before the first byte its own block is read
        // from and before every later block, so no unread byte is overwritten.
        for (int y = 0; y < h2; ++y) {
            const uint8_t* row0 = buffer + size_t(2 * y) * stride;
            const uint8_t* row1 = buffer + size_t(min_int(2 * y + 1, height - 1)) * stride;
            for (int x = 0; x < w2; ++x) {
                size_t c0 = size_t(2 * x) * size_t(components);
                size_t c1 = size_t(min_int(2 * x + 1, width - 1)) * size_t(components);
                uint8_t texel[4];
                for (int k = 0; k < components; ++k)
                    texel[k] = uint8_t((row0[c0 + k] + row0[c1 + k] + row1[c0 + k] + row1[c1 + k] + 2) / 4);
                std::memcpy(buffer + size_t(y) * stride2 + size_t(x) * size_t(components), texel, size_t(components));
            }
        }
        width = w2;
        height = h2;
        ++level;
        glTexImage2D(target, level, components, width, height, 0, format, GL_UNSIGNED_BYTE, buffer);
    }
}

// ---- contrast restoration ----------------------------------------------------------

static bool contrast_glyph(int g) { return (g >= '0' && g <= '9') || (g >= 256 && g < 384); }

void restore_mipmap_contrast(const Font* font) {
    uint8_t curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = uint8_t(255.9 * std::pow(i / 255.9, 0.4));

    glBindTexture(GL_TEXTURE_2D, font->texture);
    std::vector<uint8_t> pixels;
    for (int level = 1;; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w < 1 || h < 1) return;
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int g = 0; g < FONT_GLYPHS; ++g) {
            if (!contrast_glyph(g)) continue;
            int top = font->glyph_y[g] >> level;
            int bottom = min_int((font->glyph_y[g] + font->height) >> level, h);
            int left = font->glyph_x[g] >> level;
            int right = min_int(left + (font->glyph_width[g] >> level), w);
            if (left >= right || top >= bottom) continue;
            float peak = 0.001f;
            for (int y = top; y < bottom; ++y)
                for (size_t i = size_t(y) * size_t(w) * 4 + size_t(left) * 4; i < (size_t(y) * size_t(w) + size_t(right)) * 4; ++i)
                    peak = pixels[i] > peak ? pixels[i] : peak;
            for (int y = top; y < bottom; ++y)
                for (size_t i = size_t(y) * size_t(w) * 4 + size_t(left) * 4; i < (size_t(y) * size_t(w) + size_t(right)) * 4; ++i)
                    pixels[i] = curve[int(255.4 * pixels[i] / peak)];
        }
        glTexImage2D(GL_TEXTURE_2D, level, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (w == 1 && h == 1) return;
    }
}

// ---- loading a font from glyph data ------------------------------------------------------

// Extent of the packed cells: the widest row and the bottom of the last row.
struct AtlasLayout {
    int needed_width;
    int bottom;  // pen y + font height
};

// Places every glyph's cell in rows of at most `limit` texels and fills the
// font's glyph tables; records[g] receives the data offset of glyph g's pixels
// (SIZE_MAX when it has no record).
static AtlasLayout lay_out_glyphs(Font* font, const uint8_t* data, size_t length, int limit, size_t records[]) {
    int height = font->height, gap = font->height / 4;
    int x = 0, y = 0, needed = 1;
    size_t pos = 0;
    bool reading = true;
    for (int i = 0; i < FONT_GLYPHS; ++i) {
        records[i] = SIZE_MAX;
        font->glyph_x[i] = x;
        font->glyph_y[i] = y;
        font->glyph_width[i] = 0;
        // A record is used only when its header and all its pixels are in the data.
        if (!reading || pos + 2 > length || length - pos - 2 < size_t(data[pos]) * data[pos + 1]) {
            reading = false;
            continue;
        }
        int w = data[pos];
        records[i] = pos + 2;
        pos += 2 + size_t(w) * data[pos + 1];
        if (x + w + gap > limit) {
            y += height + gap;
            x = 0;
            font->glyph_x[i] = 0;
            font->glyph_y[i] = y;
        }
        font->glyph_width[i] = w;
        x += w + gap;
        needed = max_int(needed, font->glyph_x[i] + w);
    }
    return {needed, y + height};
}

// Tallest complete record among the first 512, at least 1.
static int tallest_glyph(const uint8_t* data, size_t length) {
    int tallest = 1;
    size_t pos = 0;
    for (int i = 0; i < FONT_GLYPHS && pos + 2 <= length; ++i) {
        size_t pixels = size_t(data[pos]) * data[pos + 1];
        if (length - pos - 2 < pixels) break;
        tallest = max_int(tallest, data[pos + 1]);
        pos += 2 + pixels;
    }
    return tallest;
}

[[noreturn]] static void atlas_too_large(const char* name, int width, int height) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const char* format = "Font '%s' required texture of size %dx%d but GL_MAX_TEXTURE_SIZE=%d";
    std::vector<char> message(std::strlen(format) + std::strlen(name) + 64);
    std::snprintf(message.data(), message.size(), format, name, width, height, int(max_size));
    fatal_error(message.data());
}

// A new texture for the font, bound, with trilinear minification, holding the texels
// (RGBA, width x height; the buffer is reused for the mipmaps) and their mipmaps.
static void upload_font_texture(Font* font, int32_t width, int32_t height, uint8_t* texels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    font->texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    upload_mipmapped_texture(GL_TEXTURE_2D, 4, width, height, texels);
}

// Gives a freshly loaded font its own style and metrics, registers it, and makes it
// current when no font is.
static Font* register_loaded_font(Font* font) {
    font->style = DEFAULT_FONT_STYLE;
    font->style.base = font;
    font->style.origin = LOADED_FONT_ORIGIN;
    refresh_font_metrics(font);
    register_font(font);
    if (!current_font) select_font(font);
    return font;
}

Font* load_font_from_memory(const uint8_t* data, size_t length, const char* name) {
    if (!data) length = 0;
    Font* font = static_cast<Font*>(std::calloc(1, sizeof(Font)));
    string_duplicate(&font->name, name ? name : "");
    font->height = uint8_t(tallest_glyph(data, length));

    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    if (limit > ATLAS_SIZE_CAP) limit = ATLAS_SIZE_CAP;

    size_t records[FONT_GLYPHS];
    AtlasLayout layout = lay_out_glyphs(font, data, length, limit, records);
    int width = int(next_power_of_two(uint32_t(layout.needed_width)));
    int height = int(next_power_of_two(uint32_t(layout.bottom)));
    if (height > limit || width > limit) atlas_too_large(font->name, width, height);

    float red[256], green[256], blue[256];
    make_palette(red, green, blue);
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4, 0);
    for (int g = 0; g < FONT_GLYPHS; ++g) {
        if (records[g] == SIZE_MAX) continue;
        int w = data[records[g] - 2], h = data[records[g] - 1];
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                uint8_t p = data[records[g] + size_t(r) * size_t(w) + size_t(c)];
                if (p == 0xFF) continue;
                uint8_t* t = &texels[(size_t(font->glyph_y[g] + r) * size_t(width) + size_t(font->glyph_x[g] + c)) * 4];
                t[0] = uint8_t(255.9f * red[p]);
                t[1] = uint8_t(255.9f * green[p]);
                t[2] = uint8_t(255.9f * blue[p]);
                t[3] = 255;
            }
    }

    upload_font_texture(font, width, height, texels.data());
    restore_mipmap_contrast(font);
    return register_loaded_font(font);
}

// ---- the placeholder font -------------------------------------------------------------

Font* create_placeholder_font(const char* name) {
    Font* font = static_cast<Font*>(std::calloc(1, sizeof(Font)));
    string_duplicate(&font->name, name ? name : "");
    font->height = 1;
    for (int g = 0; g < FONT_GLYPHS; ++g) font->glyph_width[g] = 1;
    uint8_t white[4] = {255, 255, 255, 255};
    upload_font_texture(font, 1, 1, white);
    return register_loaded_font(font);
}

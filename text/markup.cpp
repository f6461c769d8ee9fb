// Text markup: Greek names to glyph escapes, scripts to style-code brackets.
// Sections: encoded text bounds; Greek names; scripts; markup_text.
#include "text/markup.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "util/strings.h"

// ---- encoded text bounds and sequences ------------------------------------------

// Bytes of the sequence starting with byte c: 3 for a glyph escape, 6 for a style code, else 1.
static size_t sequence_length(char c) {
    return c == GLYPH_ESCAPE ? GLYPH_ESCAPE_BYTES : c == STYLE_CODE ? STYLE_CODE_BYTES : 1;
}

size_t complete_sequence_length(const char* text) {
    if (text[0] == 0) return 0;
    size_t n = sequence_length(text[0]);
    // Stops at the first 0: no byte after the terminator is read.
    for (size_t i = 1; i < n; ++i)
        if (text[i] == 0) return 0;
    return n;
}

const char* encoded_end(const char* text) { return text ? text + std::strlen(text) : nullptr; }

char* encoded_end(char* text) { return const_cast<char*>(encoded_end(static_cast<const char*>(text))); }

// One data byte: 7 bits with bit 7 set, never 0.
static char data_byte(uint32_t bits) { return char(0x80 | (bits & 0x7F)); }
static uint32_t data_bits(char c) { return uint32_t(char_code(c) & 0x7F); }

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void write_glyph_escape(char* out, int glyph) {
    uint32_t g = uint32_t(clamp_int(glyph, 0, 16383));
    out[0] = GLYPH_ESCAPE;
    out[1] = data_byte(g);
    out[2] = data_byte(g >> 7);
}

int read_glyph_escape(const char* data) { return int(data_bits(data[0]) | data_bits(data[1]) << 7); }

// A 14-bit two's complement field as two data bytes.
static void write_14(char* out, int v) {
    uint32_t u = uint32_t(v) & 0x3FFF;
    out[0] = data_byte(u);
    out[1] = data_byte(u >> 7);
}

void write_size_code(char* out, int size, int shift) {
    out[0] = STYLE_CODE;
    out[1] = char(STYLE_KIND_SIZE);
    write_14(out + 2, clamp_int(size, 0, MAX_STYLE_SIZE));
    write_14(out + 4, clamp_int(shift, MIN_STYLE_SHIFT, MAX_STYLE_SHIFT));
}

void read_size_code(const char* data, int* size, int* shift) {
    *size = int(data_bits(data[0]) | data_bits(data[1]) << 7);
    int raw = int(data_bits(data[2]) | data_bits(data[3]) << 7);
    *shift = raw > MAX_STYLE_SHIFT ? raw - 16384 : raw;
}

void write_pen_x_code(char* out, int pen_x) {
    const int limit = (1 << 27) - 1;
    uint32_t u = uint32_t(clamp_int(pen_x, -limit - 1, limit)) & 0x0FFFFFFF;
    out[0] = STYLE_CODE;
    out[1] = char(STYLE_KIND_PEN_X);
    for (int i = 0; i < 4; ++i) out[2 + i] = data_byte(u >> (7 * i));
}

int read_pen_x_code(const char* data) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= data_bits(data[i]) << (7 * i);
    return u & 0x08000000u ? int(u) - (1 << 28) : int(u);
}

// Length of the encoded text in a buffer of `capacity` bytes (capacity >= 1),
// stepping over sequences. A sequence that is cut short (by a NUL among its bytes
// or by the end of the buffer) is removed by ending the text where it starts.
static size_t bounded_length(char* text, size_t capacity) {
    size_t p = 0;
    while (text[p] != 0) {
        size_t n = sequence_length(text[p]);
        bool cut = p + n > capacity - 1;
        for (size_t i = 1; i < n && !cut; ++i) cut = text[p + i] == 0;
        if (cut) {
            text[p] = 0;
            break;
        }
        p += n;
    }
    return p;
}

// ---- Greek names --------------------------------------------------------------------

static const char* const GREEK_NAMES[24] = {
    "alpha", "beta", "gamma", "delta", "epsilon", "zeta",    "eta", "theta", "iota", "kappa", "lambda", "mu",
    "nu",    "xi",   "omicron", "pi",  "rho",     "sigma", "tau", "upsilon", "phi", "chi",  "psi",    "omega"};
constexpr int GREEK_LOWER_GLYPH = 256;
constexpr int GREEK_UPPER_GLYPH = 280;

struct VariantName {
    const char* name;
    int glyph;
};
static const VariantName VARIANT_NAMES[5] = {
    {"varomega", 308}, {"varphi", 307}, {"vartheta", 306}, {"varzeta", 305}, {"vardelta", 304}};

// Length of `name` when it matches the text at p ignoring ASCII case, else 0.
static size_t name_at(const char* text, size_t p, size_t length, const char* name) {
    size_t n = std::strlen(name);
    if (p + n > length) return 0;
    for (size_t i = 0; i < n; ++i)
        if (lower_ascii(text[p + i]) != lower_ascii(name[i])) return 0;
    return n;
}

void replace_greek_names(char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    size_t length = bounded_length(text, capacity);
    size_t p = 0;
    while (p < length) {
        if (text[p] == GLYPH_ESCAPE || text[p] == STYLE_CODE) {
            p += sequence_length(text[p]);
            continue;
        }
        size_t n = 0;
        int glyph = 0;
        for (int k = 0; k < 24 && n == 0; ++k)
            if ((n = name_at(text, p, length, GREEK_NAMES[k])) != 0)
                glyph = (text[p] < 'a' ? GREEK_UPPER_GLYPH : GREEK_LOWER_GLYPH) + k;
        for (int k = 0; k < 5 && n == 0; ++k)
            if ((n = name_at(text, p, length, VARIANT_NAMES[k].name)) != 0) glyph = VARIANT_NAMES[k].glyph;
        if (n == 0 || length - n + 3 + 1 > capacity) {
            ++p;
            continue;
        }
        std::memmove(text + p + 3, text + p + n, length + 1 - (p + n));
        write_glyph_escape(text + p, glyph);
        length = length + 3 - n;
        p += 3;
    }
}

// ---- scripts -----------------------------------------------------------------------

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Converts a computed shift to the style code's range (saturating; NaN gives 0).
static int16_t shift_field(double v) {
    if (!(v > MIN_STYLE_SHIFT)) return v != v ? 0 : MIN_STYLE_SHIFT;
    if (v > MAX_STYLE_SHIFT) return MAX_STYLE_SHIFT;
    return int16_t(v);
}

// End of the script that starts at q (the byte after '^' or '_'), or 0 when the
// script is a braced group without its closing brace. For a group, *close is
// set to the position of the matching '}'.
static size_t script_end(const char* text, size_t q, size_t length, size_t* close) {
    *close = 0;
    char c = text[q];
    size_t e = q;
    if (is_letter(c)) {
        while (e < length && is_letter(text[e])) ++e;
    } else if (is_digit(c)) {
        while (e < length && is_digit(text[e])) ++e;
    } else if (c == GLYPH_ESCAPE) {
        while (e < length && text[e] == GLYPH_ESCAPE) e += 3;
    } else if (c == '{') {
        int depth = 0;
        for (size_t r = q; r < length; r += sequence_length(text[r])) {
            if (text[r] == '{') ++depth;
            if (text[r] == '}' && --depth == 0) {
                *close = r;
                return r + 1;
            }
        }
        return 0;
    } else {
        e = q + sequence_length(c);
    }
    return e;
}

static void apply_scripts_at_depth(char* text, size_t capacity, int levels, int16_t b, uint16_t s, int depth) {
    if (levels == 0 || !text || capacity == 0) return;
    size_t length = bounded_length(text, capacity);
    uint16_t s2 = uint16_t(std::trunc(1792.0 * s / (1792.0 + 3.0 * s) + 0.5));
    double shrink = 0.5 * (double(s) - s2);
    double raise = double(0.3f) * s;  // the constant 0.3 in single precision, the product in double

    size_t p = 0;
    while (p < length) {
        char c = text[p];
        if (c != '^' && c != '_') {
            p += sequence_length(c);
            continue;
        }
        double sign = c == '^' ? 1.0 : -1.0;
        int16_t script_shift = shift_field(std::trunc(b + sign * raise - shrink));
        size_t q = p + 1, close = 0;
        size_t e = q < length ? script_end(text, q, length, &close) : 0;
        if (e == 0) {  // '^' at the end, or a group without its '}': plain text
            ++p;
            continue;
        }
        if (text[q] != '{') {
            if (length + 11 + 1 > capacity) return;
            size_t m = e - q;
            std::memmove(text + e + 11, text + e, length + 1 - e);
            std::memmove(text + p + 6, text + q, m);
            write_size_code(text + p, s2, script_shift);
            write_size_code(text + p + 6 + m, s, b);
            length += 11;
            p += 12 + m;
            continue;
        }
        // Braced group: process the contents in a scratch buffer that may grow by
        // at most what the outer buffer still holds after the two codes.
        if (length + 9 + 1 > capacity) return;
        size_t n = close - (q + 1);
        size_t room = capacity - 1 - length - 9;
        std::vector<char> scratch(n + room + 1);
        std::memcpy(scratch.data(), text + q + 1, n);
        scratch[n] = 0;
        if (depth < MAX_SCRIPT_DEPTH) {
            int16_t inner_shift = shift_field(b + std::trunc(sign * raise - shrink));
            int inner_levels = levels < 0 ? levels : levels - 1;  // negative: unlimited
            apply_scripts_at_depth(scratch.data(), scratch.size(), inner_levels, inner_shift, s2, depth + 1);
        }
        size_t new_n = bounded_length(scratch.data(), scratch.size());
        std::memmove(text + p + 12 + new_n, text + close + 1, length - close);
        std::memcpy(text + p + 6, scratch.data(), new_n);
        write_size_code(text + p, s2, script_shift);
        write_size_code(text + p + 6 + new_n, s, b);
        length += new_n - n + 9;
        p += 12 + new_n;
    }
}

void apply_scripts(char* text, size_t capacity, int levels, int16_t shift, uint16_t size) {
    // The enclosing style as a style code holds it, so restoring codes match it.
    if (shift < MIN_STYLE_SHIFT) shift = MIN_STYLE_SHIFT;
    if (shift > MAX_STYLE_SHIFT) shift = MAX_STYLE_SHIFT;
    if (size > MAX_STYLE_SIZE) size = MAX_STYLE_SIZE;
    apply_scripts_at_depth(text, capacity, levels, shift, size, 0);
}

// ---- markup_text ---------------------------------------------------------------------

char* markup_text(char* text, size_t capacity, int levels) {
    replace_greek_names(text, capacity);
    apply_scripts(text, capacity, levels, 0, FULL_SIZE);
    return text;
}

// Font descriptors: "name:key=value:key..." read into a FontStyle.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/font.h"
#include "text/glyph_atlas.h"
#include "util/random.h"
#include "util/strings.h"

// True when text equals key ignoring ASCII case.
static bool key_is(std::string_view text, const char* key) {
    size_t n = std::strlen(key);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower_ascii(text[i]) != lower_ascii(key[i])) return false;
    return true;
}

// The registered font named `name` (ignoring ASCII case), lowest index first, or null.
static Font* font_named(std::string_view name) {
    for (uint32_t i = 0; i < font_count(); ++i) {
        Font* font = registered_fonts[i];
        if (std::strlen(font->name) == name.size() && key_is(name, font->name)) return font;
    }
    return nullptr;
}

// Stores v in a style field when it is finite and fits a float; otherwise the
// field keeps its value, so a descriptor can never make a style non-finite.
static void store(float& field, double v) {
    if (std::isfinite(v) && std::fabs(v) <= FLT_MAX) field = float(v);
}

// One item's number and units: the leading number of the value (atof) and
// whether "px", "%" or the degree sign (byte 0xB0) appear in it.
struct ItemValue {
    bool present;
    double v;
    bool px;
    bool percent;
    bool degrees;
};

static ItemValue read_value(std::string_view value, bool present) {
    std::string text(value);
    ItemValue r{present, std::atof(text.c_str()), false, false, false};
    r.px = text.find("px") != std::string::npos;
    r.percent = text.find('%') != std::string::npos;
    r.degrees = text.find('\xB0') != std::string::npos;
    return r;
}

// Applies one item (key and value) to the style.
static void apply_item(FontStyle& s, std::string_view key, const ItemValue& value) {
    double base_height = s.base ? s.base->height : 0;
    double base_max_width = s.base ? s.base->max_width : 0;
    double v = value.v;
    double factor = value.percent ? v / 100 : v;  // a plain or percentage number

    if (key_is(key, "normal")) {
        s.width_scale = 1.0f;
        s.height_scale = 1.0f;
        s.skew = 0.0f;
        s.boldness = 0.0f;
        s.origin = 0;
        s.reserved = 0;
    } else if (key_is(key, "big")) {
        store(s.width_scale, s.width_scale * 1.5);
        store(s.height_scale, s.height_scale * 1.5);
    } else if (key_is(key, "small")) {
        store(s.width_scale, s.width_scale / 1.5);
        store(s.height_scale, s.height_scale / 1.5);
    } else if (key_is(key, "demibold")) {
        store(s.boldness, s.boldness + 0.03);
    } else if (key_is(key, "bold")) {
        store(s.boldness, s.boldness + 0.05);
        store(s.width_scale, s.width_scale * 1.1);
    } else if (key_is(key, "black")) {
        store(s.boldness, s.boldness + 0.08);
        store(s.width_scale, s.width_scale * 1.2);
    } else if (key_is(key, "italic")) {
        store(s.skew, s.skew + 0.4);
    } else if (!value.present) {
        return;  // the remaining keys need a number
    } else if (key_is(key, "scale") || key_is(key, "size")) {
        if (value.px) {
            store(s.width_scale, v / base_height);
            store(s.height_scale, v / base_height);
        } else {
            store(s.width_scale, s.width_scale * factor);
            store(s.height_scale, s.height_scale * factor);
        }
    } else if (key_is(key, "width")) {
        store(s.width_scale, value.px ? v / base_height : s.width_scale * factor);
    } else if (key_is(key, "height")) {
        store(s.height_scale, value.px ? v / base_height : s.height_scale * factor);
    } else if (key_is(key, "boldness")) {
        store(s.boldness, s.boldness + (value.px ? v / base_max_width : factor));
    } else if (key_is(key, "skew") || key_is(key, "angle")) {
        if (value.px)
            store(s.skew, s.skew + v / base_height);
        else if (value.percent)
            store(s.skew, s.skew + factor);
        else if (value.degrees)
            store(s.skew, std::tan(v * M_PI / 180));
        else
            store(s.skew, s.skew + v);
    }
}

FontStyle parse_font_descriptor(const char* descriptor) {
    std::string_view text = descriptor ? descriptor : "";
    FontStyle style = DEFAULT_FONT_STYLE;

    size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (Font* font = font_named(name)) {
        style = font->style;
    } else {
        if (font_count() == 0) create_placeholder_font(std::string(text).c_str());
        if (current_font)
            style.base = current_font->style.base;
        else if (font_count() > 0)
            style.base = registered_fonts[random_index(int32_t(font_count()))]->style.base;
    }

    while (colon != std::string_view::npos) {
        size_t start = colon + 1;
        colon = text.find(':', start);
        std::string_view item = text.substr(start, colon == std::string_view::npos ? colon : colon - start);
        size_t equals = item.find('=');
        std::string_view key = item.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
        apply_item(style, key, read_value(value, equals != std::string_view::npos));
    }
    return style;
}

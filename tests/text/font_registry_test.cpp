// Font registry and descriptors with the built-in fonts loaded: descriptor
// keys and units, style matching, derived fonts and their names, the metrics
// the programs read.
#include <cmath>
#include <cstdlib>

#include "text/glyph_atlas.h"
#include "text_fixture.h"
#include "util/strings.h"

namespace {

using FontRegistryTest = TextTest;

TEST_F(FontRegistryTest, BuiltInFontsHaveTheirMetrics) {
    Font* normal = font_called("normal");
    Font* small = font_called("small");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(registered_fonts[0], normal);  // loaded first
    EXPECT_EQ(registered_fonts[1], small);
    EXPECT_EQ(normal->height, 13);
    EXPECT_EQ(normal->c_width, 8);
    EXPECT_EQ(normal->max_width, 16);  // the tab
    EXPECT_EQ(small->height, 11);
    EXPECT_EQ(small->c_width, 6);
    EXPECT_EQ(normal->style.base, normal);
    EXPECT_EQ(normal->style.origin, LOADED_FONT_ORIGIN);

    set_font("small");
    EXPECT_EQ(current_font, small);
    EXPECT_EQ(line_height, 11);
    EXPECT_EQ(spacing_width, 6);
    set_font("normal");
    EXPECT_EQ(line_height, 13);
    EXPECT_EQ(spacing_width, 8);
    set_font("normal:big");
    EXPECT_EQ(line_height, 19);  // trunc(1.5 x 13)
    EXPECT_EQ(spacing_width, 12);
}

TEST_F(FontRegistryTest, SetFontMatchesNamesIgnoringCaseAndDerivesFontsOnce) {
    set_font("small");
    set_font("Normal");
    EXPECT_STREQ(current_font->name, "normal");
    // A second request with the current font's name does nothing at all, even
    // when the current style was changed behind the registry's back.
    FontStyle odd = current_style;
    odd.skew = 0.25f;
    current_style = odd;
    set_font("normal");
    EXPECT_TRUE(records_equal(current_style, odd));

    uint32_t before = font_count();
    set_font("normal:big:bold");
    EXPECT_STREQ(current_font->name, "normal:width=1.65:height=1.5:boldness=0.05");
    uint32_t after = font_count();
    EXPECT_LE(after, before + 1);
    EXPECT_NE(font_called("normal:width=1.65:height=1.5:boldness=0.05"), nullptr);
    Font* derived = current_font;
    EXPECT_EQ(derived->style.base, font_called("normal"));
    EXPECT_EQ(derived->style.origin, 0);
    EXPECT_EQ(derived->texture, font_called("normal")->texture);
    EXPECT_EQ(derived->texture_width, 2048);

    set_font("normal");
    set_font("normal:big:bold");
    EXPECT_EQ(current_font, derived);
    EXPECT_EQ(font_count(), after);
}

TEST_F(FontRegistryTest, DescriptorKeysAndUnits) {
    Font* normal = font_called("normal");
    struct Case {
        const char* descriptor;
        float width, height, skew, boldness;
    } cases[] = {
        {"normal", 1, 1, 0, 0},
        {"normal:size=26px", 2, 2, 0, 0},  // 26 / 13
        {"normal:size=150%", 1.5f, 1.5f, 0, 0},
        {"normal:scale=2", 2, 2, 0, 0},
        {"normal:width=50%:height=2", 0.5f, 2, 0, 0},
        {"normal:height=39px", 1, 3, 0, 0},
        {"normal:width=6.5px", 0.5f, 1, 0, 0},  // widths in pixels are also per base height
        {"normal:big", 1.5f, 1.5f, 0, 0},
        {"normal:small", 1 / 1.5f, 1 / 1.5f, 0, 0},
        {"normal:big:bold", 1.65f, 1.5f, 0, 0.05f},
        {"normal:demibold", 1, 1, 0, 0.03f},
        {"normal:black", 1.2f, 1, 0, 0.08f},
        {"normal:boldness=8px", 1, 1, 0, 0.5f},  // 8 / max width 16
        {"normal:boldness=0.1:boldness=10%", 1, 1, 0, 0.2f},
        {"normal:angle=45\xB0", 1, 1, 1, 0},
        {"normal:italic:skew=0.1", 1, 1, 0.5f, 0},
        {"normal:italic:angle=45\xB0", 1, 1, 1, 0},  // degrees replace
        {"normal:skew=13px", 1, 1, 1, 0},
        {"normal:skew=20%", 1, 1, 0.2f, 0},
        {"NORMAL:BIG:Width=2", 3, 1.5f, 0, 0},       // keys ignore case
        {"normal:big:normal", 1, 1, 0, 0},            // normal resets
        {"normal:sparkly=3:big", 1.5f, 1.5f, 0, 0},   // unknown keys are ignored
        {"normal:size:big", 1.5f, 1.5f, 0, 0},        // a number key without a value is ignored
        {"normal:size=1e39", 1, 1, 0, 0},             // a scale beyond float range is dropped
        {"normal:width=nan:height=inf", 1, 1, 0, 0},  // non-finite values are dropped
        {"nosuchfont:big", 1.5f, 1.5f, 0, 0},         // unknown name: the current font's base
    };
    for (const Case& c : cases) {
        FontStyle s = parse_font_descriptor(c.descriptor);
        EXPECT_EQ(s.base, normal) << c.descriptor;
        EXPECT_FLOAT_EQ(s.width_scale, c.width) << c.descriptor;
        EXPECT_FLOAT_EQ(s.height_scale, c.height) << c.descriptor;
        EXPECT_NEAR(s.skew, c.skew, 1e-6) << c.descriptor;
        EXPECT_FLOAT_EQ(s.boldness, c.boldness) << c.descriptor;
        EXPECT_EQ(s.reserved, 0) << c.descriptor;
    }
    // A registered name gives that font's whole style, origin included.
    FontStyle small = parse_font_descriptor("small");
    EXPECT_EQ(small.base, font_called("small"));
    EXPECT_EQ(small.origin, LOADED_FONT_ORIGIN);
    EXPECT_EQ(parse_font_descriptor("normal:normal").origin, 0);
    EXPECT_EQ(parse_font_descriptor(nullptr).base, normal);
}

TEST_F(FontRegistryTest, NosuchfontDrawsNormalGlyphsEnlarged) {
    set_font("nosuchfont:big");
    EXPECT_EQ(current_font->style.base, font_called("normal"));
    EXPECT_FLOAT_EQ(current_font->style.width_scale, 1.5f);
    EXPECT_EQ(line_height, 19);
}

TEST_F(FontRegistryTest, StyleSimilarityScores) {
    Font* normal = font_called("normal");
    FontStyle a = normal->style;
    EXPECT_FLOAT_EQ(style_similarity(a, a), 1.0f);
    FontStyle wider = a;
    wider.width_scale = 1.05f;
    EXPECT_NEAR(style_similarity(wider, a), 0.5f, 1e-4);  // one 5 % step, halved
    FontStyle script = a;
    script.width_scale = script.height_scale = 179 / 256.0f;
    EXPECT_NEAR(style_similarity(script, a), -6.33f, 0.01f);
    FontStyle bolder = a;
    bolder.boldness = 0.01f;
    EXPECT_NEAR(style_similarity(bolder, a), 0.5f, 1e-4);
    FontStyle other = font_called("small")->style;
    EXPECT_EQ(style_similarity(a, other), -1000.0f);
    FontStyle broken = a;
    broken.width_scale = NAN;
    EXPECT_EQ(style_similarity(broken, broken), 1.0f);
}

TEST_F(FontRegistryTest, FindOrCreateFontReusesCloseStylesAndNamesNewOnes) {
    Font* normal = font_called("normal");
    FontStyle wider = normal->style;
    wider.width_scale = 1.05f;
    EXPECT_EQ(find_or_create_font(wider), normal);  // scores 0.5: close enough

    FontStyle script = normal->style;
    script.width_scale = script.height_scale = 179 / 256.0f;
    Font* small_size = find_or_create_font(script);
    EXPECT_STREQ(small_size->name, "normal:width=0.699219:height=0.699219");
    EXPECT_EQ(small_size->style.origin, 0);
    uint32_t count = font_count();
    EXPECT_EQ(find_or_create_font(script), small_size);
    EXPECT_EQ(font_count(), count);

    FontStyle slanted = normal->style;
    slanted.skew = 0.4f;
    EXPECT_STREQ(find_or_create_font(slanted)->name, "normal:skew=0.4");

    set_font_style(script);
    EXPECT_EQ(current_font, small_size);
    EXPECT_EQ(line_height, 9);    // trunc(13 x 0.699)
    EXPECT_EQ(spacing_width, 5);  // trunc(8 x 0.699)
}

TEST_F(FontRegistryTest, CloneSharesTheAtlasAndCopiesEverythingElse) {
    Font* small = font_called("small");
    uint32_t count = font_count();
    Font* clone = clone_font(small);
    EXPECT_EQ(font_count(), count + 1);
    EXPECT_EQ(registered_fonts[count], clone);
    EXPECT_EQ(clone->texture, small->texture);
    EXPECT_EQ(std::memcmp(clone->glyph_width, small->glyph_width, sizeof clone->glyph_width), 0);
    EXPECT_EQ(std::memcmp(clone->glyph_x, small->glyph_x, sizeof clone->glyph_x), 0);
    EXPECT_STREQ(clone->name, "small");
    EXPECT_NE(clone->name, small->name);
    EXPECT_TRUE(records_equal(clone->style, small->style));
    clone->glyph_width['C'] = 9;
    refresh_font_metrics(clone);
    EXPECT_EQ(clone->c_width, 10);
    EXPECT_EQ(clone->texture_width, 2048);
    EXPECT_EQ(clone->texture_height, 16);
}

// A request before any font exists registers a placeholder under the whole
// descriptor. Runs in a child process whose registry is emptied first.
TEST_F(FontRegistryTest, RequestWithNoFontRegisteredUsesAPlaceholder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child needs its own GL threads
    EXPECT_EXIT(
        {
            font_registry.count = 0;
            current_font = nullptr;
            current_style = DEFAULT_FONT_STYLE;
            set_font("plain:big");
            Font* placeholder = registered_fonts[0];
            bool ok = font_count() == 2 && std::strcmp(placeholder->name, "plain:big") == 0 &&
                      placeholder->height == 1 && placeholder->glyph_width['x'] == 1 &&
                      placeholder->texture_width == 1 && current_font == registered_fonts[1] &&
                      current_font->style.base == placeholder && current_font->style.width_scale == 1.5f;
            // Without exit's handlers: the fonts the emptied registry let go are not freed.
            std::_Exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

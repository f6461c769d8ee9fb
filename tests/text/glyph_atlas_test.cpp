// Glyph data and the atlas: the built-in glyph sets, the palette, the layout
// and texture size rules, the box-filtered mipmaps, the contrast restoration of
// digits, and the fatal error for an atlas the GL cannot hold.
#include "text/glyph_atlas.h"

#include <cmath>
#include <vector>

#include "text_fixture.h"

namespace {

using GlyphAtlasTest = TextTest;

struct Record {
    int width, height;
    const uint8_t* pixels;
};

std::vector<Record> records_of(const uint8_t* data, size_t length) {
    std::vector<Record> out;
    size_t pos = 0;
    while (pos + 2 <= length) {
        Record r{data[pos], data[pos + 1], data + pos + 2};
        pos += 2 + size_t(r.width) * size_t(r.height);
        out.push_back(r);
    }
    EXPECT_EQ(pos, length) << "data ends inside a record";
    return out;
}

bool all_pixels(const Record& r, uint8_t index) {
    for (int i = 0; i < r.width * r.height; ++i)
        if (r.pixels[i] != index) return false;
    return true;
}

TEST(BuiltinGlyphData, NormalHasTheDescribedGlyphSet) {
    std::vector<Record> set = records_of(NORMAL_GLYPH_DATA, NORMAL_GLYPH_DATA_SIZE);
    ASSERT_EQ(set.size(), 512u);
    const uint8_t first[17] = {3, 5, 12, 12, 12, 12, 4, 12, 12, 4, 12, 12, 4, 12, 12, 12, 12};
    EXPECT_EQ(std::memcmp(NORMAL_GLYPH_DATA, first, sizeof first), 0);
    int tallest = 0;
    for (const Record& r : set) tallest = std::max(tallest, r.height);
    EXPECT_EQ(tallest, 13);
    EXPECT_EQ(set['C'].width, 7);
    EXPECT_TRUE(set[' '].width == 2 && set[' '].height == 1 && all_pixels(set[' '], 0xFF));
    EXPECT_TRUE(set['\t'].width == 16 && set['\t'].height == 1 && all_pixels(set['\t'], 0xFF));
    for (int g = 0; g < 256; ++g) {
        bool drawn = (g >= 33 && g <= 126) || g == 163 || g == 166 || g == 172 || g == 32 || g == 9 || g == 127;
        if (!drawn) {
            EXPECT_EQ(std::memcmp(set[size_t(g)].pixels - 2, first, sizeof first), 0) << g;
        }
    }
    // Drawn glyphs: grey ramp coverage on transparent (the double quote in white).
    auto grey_glyph = [&](int g) {
        bool inked = false;
        for (int i = 0; i < set[size_t(g)].width * set[size_t(g)].height; ++i) {
            uint8_t p = set[size_t(g)].pixels[i];
            if (p == 0xFF) continue;
            if (g == '"' ? p != 15 : (p < 17 || p > 39)) return false;
            inked = true;
        }
        return inked;
    };
    for (int g = 33; g <= 126; ++g) EXPECT_TRUE(grey_glyph(g)) << g;
    for (int g : {163, 166, 172}) EXPECT_TRUE(grey_glyph(g)) << g;
    for (int g = 256; g < 304; ++g) {
        EXPECT_TRUE(grey_glyph(g)) << g;  // real Greek letters
        EXPECT_GE(set[size_t(g)].width, 2) << g;
    }
    for (int g = 304; g < 512; ++g)
        EXPECT_TRUE(set[size_t(g)].width == 1 && set[size_t(g)].height == 1 && set[size_t(g)].pixels[0] == 1) << g;
}

TEST(BuiltinGlyphData, SmallHasTheDescribedGlyphSet) {
    std::vector<Record> set = records_of(SMALL_GLYPH_DATA, SMALL_GLYPH_DATA_SIZE);
    ASSERT_EQ(set.size(), 512u);
    int tallest = 0;
    for (const Record& r : set) tallest = std::max(tallest, r.height);
    EXPECT_EQ(tallest, 11);
    EXPECT_EQ(set['C'].width, 5);
    for (int g = 0; g < 512; ++g) {
        const Record& r = set[size_t(g)];
        if (g == 0 || g == 32) {
            EXPECT_TRUE(r.width == 1 && r.height == 1 && r.pixels[0] == 0xFF) << g;
        } else if (g == 33 || (g >= 35 && g <= 126)) {
            bool one_bit = true, inked = false;
            for (int i = 0; i < r.width * r.height; ++i) {
                one_bit = one_bit && (r.pixels[i] == 15 || r.pixels[i] == 0xFF);
                inked = inked || r.pixels[i] == 15;
            }
            EXPECT_TRUE(one_bit && inked) << g;
        } else {
            EXPECT_TRUE(r.width == 1 && r.height == 1 && r.pixels[0] == 1) << g;
        }
    }
}

TEST(Palette, BasicColoursGreyRampAndCube) {
    float r[256], g[256], b[256];
    make_palette(r, g, b);
    struct Case {
        int index;
        float r, g, b;
    } cases[] = {
        {0, 0, 0, 0},        {1, 0, 0, 0.5f},     {4, 0.5f, 0, 0},  {7, 0.5f, 0.5f, 0.5f},
        {8, 0.25f, 0.25f, 0.25f}, {11, 0, 1, 1},  {12, 1, 0, 0},    {15, 1, 1, 1},
        {16, 0, 0, 0},       {28, 12 / 23.0f, 12 / 23.0f, 12 / 23.0f}, {39, 1, 1, 1},
        {40, 0, 0, 0},       {41, 0.2f, 0, 0},    {46, 0, 0.2f, 0}, {76, 0, 0, 0.2f}, {255, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(r[c.index], c.r) << c.index;
        EXPECT_FLOAT_EQ(g[c.index], c.g) << c.index;
        EXPECT_FLOAT_EQ(b[c.index], c.b) << c.index;
    }
}

// Level `level` of the bound 2-D texture as RGBA bytes.
std::vector<uint8_t> texture_level(uint32_t texture, int level, int* w, int* h) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, h);
    std::vector<uint8_t> pixels(size_t(*w) * size_t(*h) * 4);
    if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(GlyphAtlasTest, BuiltInAtlasSizesAndMipmapChain) {
    Font* normal = font_called("normal");
    Font* small = font_called("small");
    EXPECT_EQ(normal->texture_width, 2048);
    EXPECT_EQ(normal->texture_height, 32);  // two rows at a 2048 limit
    EXPECT_EQ(small->texture_width, 2048);
    EXPECT_EQ(small->texture_height, 16);   // one row
    EXPECT_GT(normal->glyph_y[511], 0);
    EXPECT_EQ(small->glyph_y[511], 0);
    int w = 0, h = 0;
    texture_level(normal->texture, 11, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    texture_level(normal->texture, 12, &w, &h);
    EXPECT_EQ(w, 0);  // 12 levels: 0 .. 11
}

TEST_F(GlyphAtlasTest, LayoutPacksCellsAndConvertsPixels) {
    // Three records (5 x 4, 0 x 8, 2 x 2), the rest missing: height 8, gap 2.
    std::vector<uint8_t> data{5, 4, 39, 28, 17, 1, 0xFF};
    data.insert(data.end(), 15, 39);
    data.insert(data.end(), {0, 8, 2, 2, 12, 12, 12, 12});
    Font* f = load_font_from_memory(data.data(), data.size(), "layout");
    EXPECT_EQ(f->height, 8);
    EXPECT_EQ(f->glyph_x[0], 0);
    EXPECT_EQ(f->glyph_x[1], 7);
    EXPECT_EQ(f->glyph_x[2], 9);
    EXPECT_EQ(f->glyph_width[2], 2);
    EXPECT_EQ(f->glyph_x[3], 13);  // missing glyphs sit at the pen
    EXPECT_EQ(f->glyph_width[3], 0);
    EXPECT_EQ(f->glyph_x[511], 13);
    EXPECT_EQ(f->texture_width, 16);   // next power of two of 9 + 2
    EXPECT_EQ(f->texture_height, 8);
    EXPECT_EQ(f->c_width, 1);
    EXPECT_EQ(font_called("layout"), f);
    EXPECT_NE(current_font, f);  // a font was current already

    int w = 0, h = 0;
    std::vector<uint8_t> t = texture_level(f->texture, 0, &w, &h);
    auto texel = [&](int x, int y) { return std::vector<uint8_t>(&t[(size_t(y) * 16 + size_t(x)) * 4], &t[(size_t(y) * 16 + size_t(x)) * 4] + 4); };
    EXPECT_EQ(texel(0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));  // grey 39
    EXPECT_EQ(texel(1, 0), (std::vector<uint8_t>{133, 133, 133, 255}));  // grey 28
    EXPECT_EQ(texel(2, 0), (std::vector<uint8_t>{11, 11, 11, 255}));     // grey 17
    EXPECT_EQ(texel(3, 0), (std::vector<uint8_t>{0, 0, 127, 255}));      // dark blue
    EXPECT_EQ(texel(4, 0), (std::vector<uint8_t>{0, 0, 0, 0}));          // transparent
    EXPECT_EQ(texel(9, 1), (std::vector<uint8_t>{255, 0, 0, 255}));      // glyph 2, red
    EXPECT_EQ(texel(5, 0), (std::vector<uint8_t>{0, 0, 0, 0}));          // the gap
}

TEST_F(GlyphAtlasTest, EmptyCutShortAndWrappingData) {
    Font* empty = load_font_from_memory(nullptr, 0, "empty");
    EXPECT_EQ(empty->height, 1);
    EXPECT_EQ(empty->max_width, 0);
    EXPECT_EQ(empty->texture_width, 1);
    EXPECT_EQ(empty->texture_height, 1);

    // The second record claims 4 x 4 pixels but only 3 bytes follow: it is dropped.
    const uint8_t cut[] = {1, 1, 15, 4, 4, 15, 15, 15};
    Font* f = load_font_from_memory(cut, sizeof cut, "cut");
    EXPECT_EQ(f->glyph_width[0], 1);
    EXPECT_EQ(f->glyph_width[1], 0);
    EXPECT_EQ(f->height, 1);

    // Pairs of a 255-wide and a 1-wide record, height 1, gap 0: the eighth pair
    // ends exactly at 2048 and stays on the row; the next glyph would pass it and wraps.
    std::vector<uint8_t> wide;
    for (int i = 0; i < 9; ++i) {
        wide.insert(wide.end(), {255, 1});
        wide.insert(wide.end(), 255, 39);
        wide.insert(wide.end(), {1, 1, 39});
    }
    Font* w = load_font_from_memory(wide.data(), wide.size(), "wide");
    EXPECT_EQ(w->glyph_x[15], 2047);
    EXPECT_EQ(w->glyph_y[15], 0);
    EXPECT_EQ(w->glyph_x[16], 0);
    EXPECT_EQ(w->glyph_y[16], 1);  // height 1 + gap 0
    EXPECT_EQ(w->glyph_x[17], 255);
    EXPECT_EQ(w->texture_width, 2048);
    EXPECT_EQ(w->texture_height, 2);
}

TEST_F(GlyphAtlasTest, BoxFilterRoundsAndRepeatsTheLastColumnAndRow) {
    uint8_t pixels[3 * 2 * 4] = {
        10, 20, 30, 40, 11, 21, 31, 41, 200, 100, 50, 0,  // row 0
        13, 23, 33, 43, 14, 24, 34, 44, 201, 101, 51, 1,  // row 1
    };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    upload_mipmapped_texture(GL_TEXTURE_2D, 4, 3, 2, pixels);
    int w = 0, h = 0;
    std::vector<uint8_t> level1 = texture_level(texture, 1, &w, &h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    // (10 + 11 + 13 + 14 + 2) / 4 = 12; the last column is repeated: (200 + 200 + 201 + 201 + 2) / 4 = 201.
    EXPECT_EQ(level1, (std::vector<uint8_t>{12, 22, 32, 42, 201, 101, 51, 1}));
    std::vector<uint8_t> level2 = texture_level(texture, 2, &w, &h);
    ASSERT_EQ(w, 1);
    EXPECT_EQ(level2, (std::vector<uint8_t>{107, 62, 42, 22}));  // (12 + 201 + 12 + 201 + 2) / 4 = 107
    glDeleteTextures(1, &texture);
}

TEST_F(GlyphAtlasTest, MipmapsOfDigitsRegainFullContrast) {
    // Glyph '0' and glyph 'B', both 4 x 4 of grey 28 (133), the others empty
    // (each empty record still moves the pen by the gap of 1).
    std::vector<uint8_t> data;
    for (int g = 0; g < 67; ++g) {
        if (g == '0' || g == 'B') {
            data.insert(data.end(), {4, 4});
            data.insert(data.end(), 16, 28);
        } else {
            data.insert(data.end(), {0, 0});
        }
    }
    Font* f = load_font_from_memory(data.data(), data.size(), "contrast");
    ASSERT_EQ(f->glyph_x['0'], 48);
    ASSERT_EQ(f->glyph_x['B'], 70);
    int w = 0, h = 0;
    std::vector<uint8_t> level1 = texture_level(f->texture, 1, &w, &h);
    auto at = [&](int x, int y) { return level1[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    // Digit: the peak of the region is the alpha, 255, so each byte b becomes
    // curve[trunc(255.4 b / 255)], with curve[i] = trunc(255.9 (i / 255.9)^0.4).
    const int brightened = int(255.9 * std::pow(133 / 255.9, 0.4));  // 196
    EXPECT_EQ(at(24, 0), brightened);
    EXPECT_EQ(at(25, 1), brightened);
    EXPECT_EQ(level1[24 * 4 + 3], 255);  // alpha stays full
    EXPECT_EQ(at(35, 0), 133);  // letter: the plain box filter
    EXPECT_EQ(at(36, 1), 133);
}

TEST_F(GlyphAtlasTest, AtlasTallerThanTheGlLimitIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One glyph 255 x 40 (gap 10) and 511 of 255 x 1: seven cells per row, 74 rows.
    std::vector<uint8_t> data{255, 40};
    data.insert(data.end(), 255 * 40, 39);
    for (int i = 1; i < 512; ++i) {
        data.insert(data.end(), {255, 1});
        data.insert(data.end(), 255, 39);
    }
    EXPECT_EXIT(load_font_from_memory(data.data(), data.size(), "huge"), ::testing::ExitedWithCode(1),
                "Font 'huge' required texture of size 2048x4096 but GL_MAX_TEXTURE_SIZE=[0-9]+");
}

}  // namespace

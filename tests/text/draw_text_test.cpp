// Drawing text on the offscreen platform: glyph images where draw_text puts
// them and in its colour, text_width against the drawn extent, scripts,
// newlines, tabs, wrapping at a margin, restored GL state, and a sample picture
// of both fonts for a person to look at.
#include "text/draw_text.h"

#include <cmath>
#include <string>

#include "shell/screenshot.h"
#include "text/markup.h"
#include "text_fixture.h"

namespace {

using DrawTextTest = TextTest;

// Texel value 0..255 of a palette index of the built-in fonts (grey ramp or white).
int texel_of(uint8_t index) {
    if (index == 0xFF) return 0;
    if (index == 15) return 255;
    return int(255.9f * float(index - 16) / 23.0f);
}

// The glyph record g of a font's built-in data.
const uint8_t* glyph_record(const uint8_t* data, int g) {
    for (int i = 0; i < g; ++i) data += 2 + data[0] * data[1];
    return data;
}

TEST_F(DrawTextTest, GlyphsAppearAtTheirPenPositionsInTheirColour) {
    struct Case {
        const char* font;
        const uint8_t* data;
        uint32_t colour;
    } cases[] = {
        {"normal", NORMAL_GLYPH_DATA, 0xFFFFFF},
        {"normal", NORMAL_GLYPH_DATA, 0xFF8000},
        {"small", SMALL_GLYPH_DATA, 0x40C0FF},
    };
    const char* text = "Hello, Wj0";
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        set_font(c.font);
        const int x = 20, y = 40;
        draw_text(x, y, 0, text, c.colour);
        std::vector<uint8_t> rgb = offscreen_read_back();
        int pen = x, mismatches = 0, lit = 0;
        for (const char* p = text; *p; ++p) {
            const uint8_t* record = glyph_record(c.data, uint8_t(*p));
            int w = record[0], h = record[1];
            for (int r = 0; r < current_font->height; ++r)
                for (int col = 0; col < w; ++col) {
                    int t = r < h ? texel_of(record[2 + r * w + col]) : 0;
                    const uint8_t* px = &rgb[(size_t(y + r) * TEXT_WINDOW_W + size_t(pen + col)) * 3];
                    int want[3] = {int((c.colour >> 16) & 255) * t / 255, int((c.colour >> 8) & 255) * t / 255,
                                   int(c.colour & 255) * t / 255};
                    for (int k = 0; k < 3; ++k) mismatches += std::abs(px[k] - want[k]) > 1;
                    lit += t > 0;
                }
            pen += int(std::floor(w + 0.5 + spacing_width * 0.13f));  // every glyph: its width plus 1
            EXPECT_EQ(pen - x, text_width(std::string(text, p + 1).c_str()));
        }
        EXPECT_GT(lit, 50) << c.font;
        EXPECT_EQ(mismatches, 0) << c.font << " " << std::hex << c.colour;
        // Nothing is drawn outside the glyph cells.
        InkBox box = ink_box(0, 0, TEXT_WINDOW_W - 1, TEXT_WINDOW_H - 1);
        EXPECT_GE(box.left, x);
        EXPECT_GE(box.top, y);
        EXPECT_LT(box.bottom, y + current_font->height);
        EXPECT_LT(box.right, x + text_width(text));
        EXPECT_GE(box.right, x + text_width(text) - 3);
    }
}

TEST_F(DrawTextTest, ScriptsAreSmallerAndShiftedAndRestoreTheFont) {
    struct Case {
        const char* font;
        const char* text;
        float script_top;  // y + shift of the scripted glyph's cell
    } cases[] = {
        {"normal", "x^2y", 40 - 2}, {"normal", "x_2y", 40 + 5}, {"small", "x^2y", 40 - 2}, {"small", "x_2y", 40 + 4},
    };
    for (const Case& c : cases) {
        set_font(c.font);
        Font* font = current_font;
        char buffer[64];
        std::strcpy(buffer, c.text);
        markup_text(buffer, -1);
        std::vector<Quad> q = capture_quads([&] { draw_text(20, 40, 0, buffer, 0xFFFFFF); });
        ASSERT_EQ(q.size(), 3u) << c.font << c.text;
        const float h = font->height, f = 179 / 256.0f;
        EXPECT_FLOAT_EQ(q[0].top, 40);
        EXPECT_FLOAT_EQ(q[0].bottom - q[0].top, h);
        EXPECT_FLOAT_EQ(q[1].top, c.script_top) << c.font << c.text;
        EXPECT_NEAR(q[1].bottom - q[1].top, h * f, 1e-3);
        EXPECT_NEAR(q[1].right - q[1].left, font->glyph_width['2'] * f, 1e-3);
        EXPECT_FLOAT_EQ(q[1].left, 20 + font->glyph_width['x'] + 1);
        EXPECT_FLOAT_EQ(q[2].top, 40);  // back on the line at full size
        EXPECT_FLOAT_EQ(q[2].bottom - q[2].top, h);
        EXPECT_EQ(current_font, font);  // the closing code restored the font

        // Drawn: the script's ink lies inside its smaller, shifted cell.
        glClear(GL_COLOR_BUFFER_BIT);
        draw_text(20, 40, 0, buffer, 0xFFFFFF);
        InkBox s = ink_box(int(q[1].left), 20, int(q[1].right) - 1, 70);
        ASSERT_FALSE(s.empty());
        EXPECT_GE(s.top, int(c.script_top));
        EXPECT_LE(s.bottom, int(std::ceil(c.script_top + h * f)));
    }
}

TEST_F(DrawTextTest, NewlineTabAndNullText) {
    std::vector<Quad> q = capture_quads([] { draw_text(20, 40, 0, "\tA\nB", 0xFFFFFF); });
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].right - q[0].left, 16);  // the tab's blank glyph
    EXPECT_FLOAT_EQ(q[1].left, 20 + 17);          // 16 + the gap
    EXPECT_FLOAT_EQ(q[2].left, 20);               // back to x ...
    EXPECT_FLOAT_EQ(q[2].top, 40 + 14);           // ... 13 + 1 lower
    EXPECT_EQ(text_width("\tA\nB"), 17 + current_font->glyph_width['A'] + 1);

    std::vector<Quad> null_quads = capture_quads([] { draw_text(5, 6, 0, nullptr, 0xFFFFFF); });
    std::vector<Quad> literal = capture_quads([] { draw_text(5, 6, 0, "NULL?", 0xFFFFFF); });
    ASSERT_EQ(null_quads.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(null_quads[i].left, literal[i].left);
    EXPECT_TRUE(capture_quads([] { draw_text(5, 6, 0, "", 0xFFFFFF); }).empty());

    // Greek escapes are drawn but not measured.
    char greek[32] = "alpha+b";
    markup_text(greek, -1);
    EXPECT_EQ(text_width(greek), text_width("+b"));
    EXPECT_EQ(capture_quads([&] { draw_text(5, 6, 0, greek, 0xFFFFFF); }).size(), 3u);
}

TEST_F(DrawTextTest, MarginBreaksBeforeWordsThatWouldCrossIt) {
    const char* text = "one two three four five six seven";
    const int margin = 100;
    std::vector<Quad> q = capture_quads([&] { draw_text(20, 40, margin, text, 0xFFFFFF); });
    ASSERT_EQ(q.size(), std::string(text).size() - 6);  // spaces draw nothing
    int lines = 1;
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_LE(q[i].right, margin) << i;
        EXPECT_FLOAT_EQ(std::fmod(q[i].top - 40, 14.0f), 0) << i;
        if (i > 0 && q[i].top > q[i - 1].top) {
            ++lines;
            EXPECT_FLOAT_EQ(q[i].top - q[i - 1].top, 14);
            EXPECT_FLOAT_EQ(q[i].left, 20);
        }
    }
    EXPECT_GE(lines, 3);
}

TEST_F(DrawTextTest, GlStateIsRestored) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    GLint matrix_depth_before = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrix_depth_before);
    char text[32] = "B_0 x^2";
    markup_text(text, -1);
    draw_text(10, 10, 0, text, 0xFFFFFF);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(depth, matrix_depth_before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_STREQ(current_font->name, "normal");
}

// Renders a sample of both fonts (ASCII, Greek, scripts) to
// TEST_OUTPUT_DIR/text_sample.png for a person to look at.
TEST_F(DrawTextTest, SamplePictureOfBothFonts) {
    const char* lines[] = {
        "normal",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
        "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ \xA3\xA6\xAC",
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu",
        "nu xi omicron pi rho sigma tau upsilon phi chi psi omega",
        "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu",
        "Nu Xi Omicron Pi Rho Sigma Tau Upsilon Phi Chi Psi Omega",
        "B_infty = mu_0 J (R_out - R_in), 12 A/mm^2, 0.5 m^3, x^{a^b}, e^{-t/tau}",
    };
    glClear(GL_COLOR_BUFFER_BIT);
    int y = 4;
    for (const char* font : {"normal", "small"}) {
        set_font(font);
        for (const char* line : lines) {
            char buffer[256];
            std::strcpy(buffer, line);
            if (line == lines[0]) std::strcpy(buffer, font);
            markup_text(buffer, -1);
            draw_text(4, y, 0, buffer, line == lines[0] ? 0xFFFF80 : 0xFFFFFF);
            y += line_height + 1;
        }
        y += 4;
    }
    set_font("normal");
    std::string path = std::string(TEST_OUTPUT_DIR) + "/text_sample.bmp";
    ASSERT_TRUE(write_bmp(0, 0, TEXT_WINDOW_W, TEXT_WINDOW_H, path.c_str(), true));
    FILE* png = std::fopen((std::string(TEST_OUTPUT_DIR) + "/text_sample.png").c_str(), "rb");
    ASSERT_NE(png, nullptr);
    std::fclose(png);
    EXPECT_FALSE(ink_box(0, y - 30, TEXT_WINDOW_W - 1, y).empty());  // the last lines were drawn
}

}  // namespace

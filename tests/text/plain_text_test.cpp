// plain_text: outside text with every control byte shown as '?', so a file name
// or a line from a file cannot start a sequence, break a line or restyle what
// follows it in a drawn line.
#include "text/plain_text.h"

#include <string>

#include "text/draw_text.h"
#include "text/markup.h"
#include "text_fixture.h"

namespace {

TEST(PlainText, ControlBytesBecomeQuestionMarks) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"coils.txt", "coils.txt"},
        {"E=10.GeV.txt", "E=10.GeV.txt"},
        {"a\x02\x81\x82z", "a?\x81\x82z"},       // glyph escape lead byte
        {"a\x05\x02\x80\x82\x80\x80z", "a??\x80\x82\x80\x80z"},  // style code lead and kind
        {"two\nlines\ttab\rret", "two?lines?tab?ret"},
        {"del\x7f", "del?"},
        {"caf\xe9 \xa3 \xff", "caf\xe9 \xa3 \xff"},  // Latin-1 glyphs stay
        {"[FATAL] stays text", "[FATAL] stays text"},
    };
    for (const Case& c : cases) EXPECT_EQ(plain_text(c.in.c_str()), c.out) << c.in;
    // Every byte 1..255: below 0x20 and 0x7F replaced, the rest kept.
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    const std::string shown = plain_text(all.c_str());
    ASSERT_EQ(shown.size(), all.size());
    for (int b = 1; b < 256; ++b) {
        const char want = (b < 0x20 || b == 0x7F) ? '?' : char(b);
        EXPECT_EQ(shown[size_t(b - 1)], want) << b;
    }
    EXPECT_EQ(plain_text(nullptr), "(null)");
}

using PlainTextDrawing = TextTest;

// A size code hidden in a name shrinks the glyphs after it when drawn as it
// is; through plain_text every glyph keeps the full font height and each byte
// is one glyph.
TEST_F(PlainTextDrawing, ANameWithAStyleCodeDrawsAtFullSize) {
    char code[STYLE_CODE_BYTES + 1] = {};
    write_size_code(code, 128, 0);  // half size
    const std::string name = std::string("ab") + code + "cd";
    const float h = float(current_font->height);

    std::vector<Quad> raw = capture_quads([&] { draw_text(10, 10, 0, name.c_str(), 0xFFFFFF); });
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_LT(raw[3].bottom - raw[3].top, h);  // the unsafe name does restyle
    set_font("normal");

    const std::string safe = plain_text(name.c_str());
    std::vector<Quad> quads = capture_quads([&] { draw_text(10, 10, 0, safe.c_str(), 0xFFFFFF); });
    ASSERT_EQ(quads.size(), safe.size());
    for (const Quad& q : quads) EXPECT_FLOAT_EQ(q.bottom - q.top, h);
    EXPECT_STREQ(current_font->name, "normal");
}

}  // namespace

// Encoded text whose last sequence is cut short by the terminator: text_width,
// draw_text, encoded_end and markup_text stop at the terminator whatever bytes
// come before it. Every text lives in a heap buffer of exactly its length plus
// the terminator, so AddressSanitizer reports any read past it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text/draw_text.h"
#include "text/markup.h"
#include "text_fixture.h"

namespace {

using TextBoundsTest = TextTest;

// A heap copy of bytes with its terminator and nothing after it.
std::unique_ptr<char[]> exact_copy(const std::string& bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = 0;
    return copy;
}

// "ab", then every byte below 8 (2 and 5 start sequences, the others are glyphs
// to draw_text and skip-counts to text_width) followed by 0, 1 or 2 bytes of
// several kinds, then the terminator.
std::vector<std::string> cut_texts() {
    const std::vector<std::string> followers = {
        "", "X", "\x01", "\x02", "\x05", "\x7f", "\x80", "\xff", "\n",
        "XX", "\x02\x01", "\x05\x02", "\x80\x80", "\xff\xff", "\x01\x05",
    };
    std::vector<std::string> texts;
    for (int lead = 1; lead < 8; ++lead)
        for (const std::string& f : followers) texts.push_back(std::string("ab") + char(lead) + f);
    // A complete size code followed by a cut one, and a cut escape after a full one.
    texts.push_back(std::string("a\x05\x02\x80\x82\x80\x80" "b\x05\x02\x80", 11));
    texts.push_back(std::string("\x02\x82\x80" "\x02\x82", 5));
    return texts;
}

TEST_F(TextBoundsTest, CutSequencesEndTheTextForEveryReader) {
    for (const std::string& bytes : cut_texts()) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        std::unique_ptr<char[]> text = exact_copy(bytes);
        // Measuring never counts more than the bytes before the lead byte would give
        // plus the glyphs the followers could be.
        int width = text_width(text.get());
        EXPECT_GE(width, 0);
        EXPECT_LE(width, text_width("abXXXX"));
        glClear(GL_COLOR_BUFFER_BIT);
        draw_text(10, 10, 0, text.get(), 0xFFFFFF);
        draw_text(10, 30, 40, text.get(), 0xFFFFFF);  // with a margin: the word measure
        EXPECT_EQ(encoded_end(text.get()), text.get() + bytes.size());

        // markup_text in a buffer of exactly the text's size.
        std::unique_ptr<char[]> marked = exact_copy(bytes);
        markup_text(marked.get(), bytes.size() + 1, -1);
        EXPECT_LE(std::strlen(marked.get()), bytes.size());
        text_width(marked.get());
    }
}

// A sequence cut by the terminator counts and draws nothing: the text before it
// is measured and drawn as if it ended there.
TEST_F(TextBoundsTest, CutSequenceIsDroppedWhole) {
    for (const char* cut : {"\x02", "\x02\x82", "\x05", "\x05\x02", "\x05\x02\x80\x82", "\x05\x02\x80\x82\x80"}) {
        std::unique_ptr<char[]> text = exact_copy(std::string("ab") + cut);
        EXPECT_EQ(text_width(text.get()), text_width("ab")) << cut;
        std::vector<Quad> quads = capture_quads([&] { draw_text(10, 10, 0, text.get(), 0xFFFFFF); });
        EXPECT_EQ(quads.size(), 2u) << std::strlen(cut);
    }
}

}  // namespace

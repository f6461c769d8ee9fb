#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "util/read_line.h"

namespace {

// Every line read_line returns for a file holding `bytes`, until it returns null.
std::vector<std::string> lines_of(const std::string& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    std::vector<std::string> out;
    while (char* line = read_line(f)) {
        out.push_back(line);
        free(line);
        if (out.size() > 100) break;
    }
    std::fclose(f);
    return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(ReadLine, LineEndings) {
    struct Case { std::string bytes; Lines expected; };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"last line without ending", {"last line without ending"}},
        {"", {}},
        {std::string("ab\0cd", 5), {"ab", "cd"}},
        {"x\r", {"x"}},
        {"\n\nz\n", {"", "", "z"}},
        {"one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.bytes), c.expected);
}

TEST(ReadLine, LongLinesComeBackWhole) {
    std::string big(200000, 'q');
    EXPECT_EQ(lines_of(big + "\nend"), (Lines{big, "end"}));
}

// The clock and the fatal-error path: monotonic time, the log line format,
// appending across calls, and the exit of fatal_error.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <string>

#include "shell/clock.h"
#include "shell/error_log.h"
#include "shell_fixture.h"

namespace {

TEST(Clock, MonotonicAndValidFromTheFirstCall) {
    const double first = clock_seconds();
    EXPECT_GT(first, 0.0);
    double last = first;
    for (int i = 0; i < 10000; ++i) {
        const double t = clock_seconds();
        ASSERT_GE(t, last);
        last = t;
    }
    sleep_ms(20);
    const double slept = clock_seconds() - last;
    EXPECT_GE(slept, 0.019);
    EXPECT_LT(slept, 5.0);
    const double t0 = clock_seconds();
    sleep_ms(0);
    sleep_ms(-100);
    EXPECT_LT(clock_seconds() - t0, 0.05);
}

// Log tests work in a scratch directory of their own.
class ErrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir = std::string(TEST_OUTPUT_DIR) + "/error_log_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A death test's child runs this again: only the parent starts afresh.
        const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
        const std::string clean = child ? "" : "rm -rf '" + dir + "' && ";
        ASSERT_EQ(std::system((clean + "mkdir -p '" + dir + "'").c_str()), 0);
        ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(old_dir), 0); }
    std::vector<std::string> log_lines() {
        std::ifstream f("graphics_error.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
    std::string dir;
    char old_dir[4096];
};

// "yyyy-Mon-dd HH:mm:ss": digits where digits belong, a month name of letters.
bool is_stamp(const std::string& s) {
    const size_t dash = s.find('-', 5);
    if (s.size() < 20 || s[4] != '-' || dash == std::string::npos || dash < 6) return false;
    const std::string rest = s.substr(dash);
    if (rest.size() != 12) return false;
    auto digits = [](const std::string& t, size_t at, size_t n) {
        for (size_t i = at; i < at + n; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return true;
    };
    for (size_t i = 5; i < dash; ++i)
        if (!std::isalpha(static_cast<unsigned char>(s[i]))) return false;
    return digits(s, 0, 4) && digits(rest, 1, 2) && rest[3] == ' ' && digits(rest, 4, 2) && rest[6] == ':' &&
           digits(rest, 7, 2) && rest[9] == ':' && digits(rest, 10, 2);
}

// The entry for message: a time stamp, one space, the message.
bool is_entry(const std::string& line, const std::string& message) {
    const std::string tail = " " + message;
    return line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
           is_stamp(line.substr(0, line.size() - tail.size()));
}

TEST_F(ErrorLog, TimestampHasDateAndTwentyFourHourTime) {
    char buffer[TIMESTAMP_SIZE];
    EXPECT_EQ(format_timestamp(buffer), buffer);
    EXPECT_TRUE(is_stamp(buffer)) << buffer;
    EXPECT_FALSE(is_stamp("2012-Mar-05 14:03:2x"));  // the checker itself rejects a bad stamp
}

TEST_F(ErrorLog, EntriesAppendOldestFirstAndKeepNewlines) {
    log_error("Window Creation Error.");
    log_error("two\nlines");
    log_error(nullptr);
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(is_entry(lines[0], "Window Creation Error.")) << lines[0];
    EXPECT_TRUE(is_entry(lines[1], "two")) << lines[1];
    EXPECT_EQ(lines[2], "lines");
    EXPECT_TRUE(is_entry(lines[3], "(null)")) << lines[3];
}

TEST_F(ErrorLog, UnopenableLogIsSkipped) {
    // A directory in the log file's place cannot be opened for appending, even by root.
    ASSERT_EQ(mkdir("graphics_error.log", 0755), 0);
    log_error("lost");
    struct stat st;
    ASSERT_EQ(stat("graphics_error.log", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(ErrorLog, FatalErrorLogsReportsAndExitsWithStatusOne) {
    open_test_window(32, 32);
    EXPECT_EXIT(fatal_error("Can't Set The PixelFormat."), ::testing::ExitedWithCode(1),
                "Oh sod it: Can't Set The PixelFormat\\.");
    EXPECT_EXIT(fatal_error("second"), ::testing::ExitedWithCode(1), "second");
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(is_entry(lines[0], "Can't Set The PixelFormat.")) << lines[0];
    EXPECT_TRUE(is_entry(lines[1], "second")) << lines[1];
}

TEST_F(ErrorLog, FatalErrorWithoutALogStillExits) {
    mkdir("graphics_error.log", 0755);  // the death test's child finds it made already
    struct stat st;
    ASSERT_EQ(stat("graphics_error.log", &st), 0);
    ASSERT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EXIT(fatal_error("no log"), ::testing::ExitedWithCode(1), "no log");
}

}  // namespace

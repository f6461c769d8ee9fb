#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "designer/coil_set.h"
#include "model/coil_stats.h"
#include "tests/util/file_size_limit.h"
#include "util/messages.h"
#include "util/strings.h"

namespace fs = std::filesystem;

namespace {

class CoilFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(TEST_OUTPUT_DIR) / ("coil_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        coil_set_init();
    }
    void TearDown() override { dynarray_release(coil_set); coil_set = {}; fs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
    void write(const char* name, const std::string& text) { std::ofstream(path(name), std::ios::binary) << text; }
    std::string read(const char* name) {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

const char* HEADER = "R_in\tR_out\tZ_left\tZ_right (m)\tJ (A/m^2)\n";

}  // namespace

TEST_F(CoilFile, SavingTheStartUpSetWritesHeaderAndDefaultCoil) {
    ASSERT_TRUE(save_coil_file(path("coils.txt").c_str()));
    EXPECT_EQ(read("coils.txt"), std::string(HEADER) + "0.15\t1\t-0.1\t0.3\t50000000\n");
    repeats = 5;
    ASSERT_TRUE(save_coil_file(path("coils.txt").c_str()));
    EXPECT_EQ(read("coils.txt"), std::string(HEADER) + "0.15\t1\t-0.1\t0.3\t50000000\nrepeat\t5\t1.5\n");
}

TEST_F(CoilFile, SaveAndLoadKeepNineSignificantDigitsAndDropSavedCurrentAndMarks) {
    BlockCoil odd = {0.123456789123, 0.5, 0.2, 0.7, 0, 1234.0, 0x1f};
    dynarray_append(&coil_set, &odd);
    repeats = 3;
    z_repeat = 2.25;
    ASSERT_TRUE(save_coil_file(path("coils.txt").c_str()));
    repeats = 1;
    load_coil_file(path("coils.txt").c_str());
    ASSERT_EQ(coil_set.count, 2u);
    BlockCoil back = coils()[1];
    EXPECT_NEAR(back.Z_left, 0.123456789, 1e-15);
    EXPECT_EQ(back.J, 0.0);
    EXPECT_EQ(back.J_saved, 5e7);  // switching it on gives the default current density
    EXPECT_EQ(back.optimise_mask, 0);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(z_repeat, 2.25);
}

TEST_F(CoilFile, LoadingRules) {
    // A refused file keeps the design: the default coil and the repeat settings before.
    struct Case { const char* name; std::string text; int start_repeats; uint32_t coils; int repeats; double z_repeat; };
    const Case cases[] = {
        {"a first line that is a coil is read as one", "0.1 0.2 0 1 5\n0.3 0.4 0 1 5\n", 1, 2, 1, 1.5},
        {"repeat without period keeps z_repeat", "h\n0.1 0.2 0 1 5\nrepeat 3\n", 1, 1, 3, 1.5},
        {"capitalised keyword", "h\n0.1 0.2 0 1 5\nRepeat\t4\t2\n", 1, 1, 4, 2.0},
        {"all capitals", "h\n0.1 0.2 0 0.5 5\nREPEAT 2 0.5\n", 1, 1, 2, 0.5},
        {"no repeat line resets the count", "h\n0.1 0.2 0 1 5\n", 5, 1, 1, 1.5},
        {"a sixth column makes no coil line", "h\n0.1 0.2 0 1 5 extra\n  0.3   0.4 0 1 5\n", 1, 1, 1, 1.5},
        {"lines after the header without a coil are refused", "h\n0.1 0.2 0\nnonsense\n\n", 3, 1, 3, 1.5},
        {"a bad count skips the repeat line", "h\n0.1 0.2 0 1 5\nrepeat x 9\n", 1, 1, 1, 1.5},
        {"leading blanks before the keyword", "h\n0.1 0.2 0 1 5\n repeat 4 2\n", 1, 1, 4, 2.0},
        {"CR LF endings", "h\r\n0.1 0.2 0 1 5\r\nrepeat 2 3\r\n", 1, 1, 2, 3.0},
        {"an inside-out coil is refused", "h\n0.3 0.2 0 1 5\n", 2, 1, 2, 1.5},
        {"a non-finite period is refused", "h\n0.1 0.2 0 1 5\nrepeat 5 nan\n", 1, 1, 1, 1.5},
    };
    for (const Case& c : cases) {
        coil_set_init();
        repeats = c.start_repeats;
        z_repeat = 1.5;
        write("in.txt", c.text);
        load_coil_file(path("in.txt").c_str());
        EXPECT_EQ(coil_set.count, c.coils) << c.name;
        EXPECT_EQ(repeats, c.repeats) << c.name;
        EXPECT_EQ(z_repeat, c.z_repeat) << c.name;
    }
}

TEST_F(CoilFile, MissingFileKeepsTheDesignAndSaysWhy) {
    write("in.txt", "h\n0.1 0.2 0 1 5\n0.3 0.4 0 1 5\nrepeat 3 2\n");
    ASSERT_TRUE(load_coil_file(path("in.txt").c_str()));
    std::string reason;
    EXPECT_FALSE(load_coil_file(path("absent.txt").c_str(), &reason));
    EXPECT_EQ(coil_set.count, 2u);
    EXPECT_EQ(coils()[1].R_in, 0.3);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(z_repeat, 2.0);
    EXPECT_FALSE(reason.empty());
    // A directory is no coil file either.
    EXPECT_FALSE(load_coil_file(dir.c_str(), &reason));
    EXPECT_EQ(coil_set.count, 2u);
}

TEST_F(CoilFile, MissingOrRefusedFileKeepsTheDesignAndSaysWhy) {
    static std::string said;
    said.clear();
    MessageSink old = message_set_sink([](MessageLevel, const char* text) { said += std::string(text) + "\n"; });
    struct Case { const char* what; std::string text; const char* message; };
    std::string many = "h\n";
    for (int i = 0; i <= MAX_REPEATED_COILS; i++) many += "0.1 0.2 " + std::to_string(i) + " " + std::to_string(i + 1) + " 5\n";
    const Case cases[] = {
        {"missing", "", "Cannot open"},
        {"non-finite coil", "h\n0.1 0.2 0 1 inf\n", "line 2: J is not finite"},
        {"cells onto each other", "h\n0.1 0.2 0 1 5\nrepeat 5 0.5\n", "line 3: with the period 0.5 m"},
        {"beyond the designer's bound", many, "2001 coils, more than the designer's bound of 2000"},
    };
    for (const Case& c : cases) {
        said.clear();
        repeats = 4;
        z_repeat = 2;
        if (*c.text.c_str()) write("in.txt", c.text);
        EXPECT_FALSE(load_coil_file(path(*c.text.c_str() ? "in.txt" : "absent.txt").c_str())) << c.what;
        ASSERT_EQ(coil_set.count, 1u) << c.what;
        EXPECT_TRUE(records_equal(coils()[0], DEFAULT_COIL)) << c.what;
        EXPECT_EQ(repeats, 4) << c.what;
        EXPECT_EQ(z_repeat, 2.0) << c.what;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("the design is kept"), std::string::npos) << c.what << ": " << said;
    }
    message_set_sink(old);
}

TEST_F(CoilFile, HugeRepeatCountIsClampedToWhatMemoryHolds) {
    write("in.txt", "h\n0.1 0.2 0 1 5\n0.3 0.4 0 1 5\nrepeat 2000000000 1\n");
    load_coil_file(path("in.txt").c_str());
    EXPECT_EQ(repeats, int32_t(MAX_REPEATED_COILS / 2));
    write("in.txt", "h\n0.1 0.2 0 1 5\nrepeat 2147483647 1\n");
    load_coil_file(path("in.txt").c_str());
    EXPECT_EQ(repeats, int32_t(MAX_REPEATED_COILS));
}

TEST_F(CoilFile, FailedSaveKeepsThePreviousFileAndReportsWhy) {
    write("coils.txt", "previous contents\n");
    {
        // A file-size limit of a few bytes makes the write fail (as a full disk would).
        FileSizeLimit limit(8);
        std::string reason;
        EXPECT_FALSE(save_coil_file(path("coils.txt").c_str(), &reason));
        EXPECT_NE(reason.find("File too large"), std::string::npos) << reason;
    }
    EXPECT_EQ(read("coils.txt"), "previous contents\n");
    EXPECT_EQ(coil_set.count, 1u);
    for (const auto& entry : fs::directory_iterator(dir))  // no temporary file is left
        EXPECT_EQ(entry.path().filename().string(), "coils.txt");

    std::string reason;
    EXPECT_FALSE(save_coil_file((dir / "no" / "such" / "dir" / "coils.txt").string().c_str(), &reason));
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
}

TEST(CoilStats, DefaultCoilPanelFigures) {
    // Expected values of the statistics panel for the default coil.
    CoilStats s = coil_stats(DEFAULT_COIL);
    EXPECT_NEAR(s.volume, 1.22836, 1e-5);
    EXPECT_NEAR(s.power / 1e6, 52.2054, 1e-4);
    EXPECT_NEAR(s.b_infty, 53.4071, 1e-4);
    EXPECT_NEAR(s.hoop_stress / 1e6, 767.727, 1e-3);
    BlockCoil off = DEFAULT_COIL;
    off.J = 0;
    CoilStats z = coil_stats(off);
    EXPECT_EQ(z.power, 0.0);
    EXPECT_EQ(z.b_infty, 0.0);
    EXPECT_EQ(z.hoop_stress, 0.0);
    BlockCoil neg = DEFAULT_COIL;
    neg.J = -5e7;
    EXPECT_LT(coil_stats(neg).b_infty, 0);
    EXPECT_GT(coil_stats(neg).hoop_stress, 0);
}

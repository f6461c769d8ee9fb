// coiltool with the inputs people give it: pipes, standard input, directories, huge
// repeat counts, long particle files, views that cannot count anything, bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/coiltool_run.h"

namespace {

using namespace coiltool_run;

// The transmission figure line of a run's output.
std::string figure(const std::string& out) { return out.substr(0, out.find('\n')); }

const char* COILS = "R_in\tR_out\tZ_left\tZ_right\tJ\n0.15\t1\t-0.1\t0.3\t50000000\n0.2\t0.5\t0.5\t0.9\t-2e7\n";

}  // namespace

TEST(CoiltoolInputs, EveryReaderReadsPipesAndStandardInputAsFiles) {
    const std::string coils = write_file("coils.txt", COILS);
    const std::string goal = write_file("goal.txt", "z B\n-1.5 10\n3.5 12\n");
    const std::string particles = EXAMPLES + "/data/E=10.GeV.txt";
    struct Case { const char* what; std::string regular, other; };
    const Case cases[] = {
        {"coil file from a pipe", "COILTOOL field " + coils, "cat " + coils + " | COILTOOL field -"},
        {"coil file as /dev/stdin", "COILTOOL field " + coils, "COILTOOL field /dev/stdin < " + coils},
        {"coil file by process substitution", "COILTOOL field " + coils, "COILTOOL field <(cat " + coils + ")"},
        {"goal file from a pipe", "COILTOOL optimise " + coils + " " + goal + " --mark 0:J --steps 3",
         "cat " + goal + " | COILTOOL optimise " + coils + " - --mark 0:J --steps 3"},
        {"particle file from a pipe",
         "COILTOOL transmission " + EXAMPLES + "/coils.txt '" + particles + "' | head -2",
         "cat '" + particles + "' | COILTOOL transmission " + EXAMPLES + "/coils.txt - | head -2"},
        {"coil file from a pipe, with particles",
         "COILTOOL transmission " + EXAMPLES + "/coils.txt '" + particles + "' | head -2",
         "cat " + EXAMPLES + "/coils.txt | COILTOOL transmission /dev/stdin '" + particles + "' | head -2"},
    };
    for (const Case& c : cases) {
        ToolRun a = run(c.regular), b = run(c.other);
        EXPECT_EQ(a.status, 0) << c.what << ": " << a.err;
        EXPECT_EQ(b.status, 0) << c.what << ": " << b.err;
        EXPECT_FALSE(a.out.empty()) << c.what;
        EXPECT_EQ(a.out, b.out) << c.what;
    }
}

TEST(CoiltoolInputs, ADirectoryIsAnErrorNotAnEmptySet) {
    const std::string coils = write_file("coils_dir.txt", COILS);
    for (const std::string& line : {"COILTOOL field " + DIR, "COILTOOL stats " + DIR,
                                    "COILTOOL transmission " + DIR + " " + EXAMPLES + "/data/E=10.GeV.txt",
                                    "COILTOOL transmission " + coils + " " + DIR,
                                    "COILTOOL optimise " + coils + " " + DIR + " --mark 0:J"}) {
        ToolRun r = run(line);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << line << ": " << r.err;
        EXPECT_EQ(r.out, "") << line;
    }
}

TEST(CoiltoolInputs, TransmissionReadsEveryRecord) {
    // 6000 copies of one pion that flies straight down the bore: all are counted.
    std::string text = "# header\n";
    for (int i = 1; i <= 6000; i++) text += std::to_string(i) + " 3 1.0 1.0 0 0 5 0 0 1 0\n";
    const std::string particles = write_file("six_thousand.txt", text);
    ToolRun r = run("COILTOOL transmission " + EXAMPLES + "/coils.txt " + particles);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" of 6000 pions"), std::string::npos) << r.out;
}

TEST(CoiltoolInputs, EmptyFiguresSayWhy) {
    const std::string particles = EXAMPLES + "/data/E=10.GeV.txt";
    struct Case { const char* what; std::string args; const char* reason; };
    const Case cases[] = {
        {"view without the target", "--from 0.5", "does not contain the target"},
        {"far edge out of reach", "--to 20", "farther than any pion can fly"},
    };
    for (const Case& c : cases) {
        ToolRun r = run("COILTOOL transmission " + EXAMPLES + "/coils.txt " + particles + " " + c.args);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(figure(r.out), "0 (+/- 0) % transmission") << c.what;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    }
    // A real figure carries no such warning.
    ToolRun r = run("COILTOOL transmission " + EXAMPLES + "/coils.txt " + particles);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST(CoiltoolInputs, RepeatCountsOutOfRangeAreBounded) {
    // Counts beyond the integer range, or below one, never overflow: the first is clamped
    // to the bound of the structure, the others mean one cell.
    struct Case { const char* count; int cells; };
    const Case cases[] = {{"2147483648", 2000}, {"99999999999999999999", 2000}, {"2000000000", 2000},
                          {"0", 1}, {"-5", 1}, {"-2147483649", 1}};
    const std::string goal = write_file("goal_repeat.txt", "z B\n-1.5 10\n3.5 12\n");
    const std::string plain = write_file("plain.txt", "h\n0.15 1 -0.1 0.3 5e7\n");
    const std::string one_cell = run("COILTOOL field " + plain + " --from 0.1 --to 3.5 --samples 5").out;
    for (const Case& c : cases) {
        const std::string coils = write_file("repeat.txt", std::string("h\n0.15 1 -0.1 0.3 5e7\nrepeat ") + c.count + " 1.5\n");
        ToolRun r = run("COILTOOL optimise " + coils + " " + goal + " --mark 0:J --steps 2");
        ASSERT_EQ(r.status, 0) << c.count << ": " << r.err;
        if (c.cells > 1) {
            EXPECT_NE(r.out.find("repeat\t" + std::to_string(c.cells) + "\t1.5"), std::string::npos) << c.count << r.out;
        } else {
            EXPECT_EQ(r.out.find("repeat"), std::string::npos) << c.count << r.out;
            // The field of one cell: the same as the file without a repeat line.
            ToolRun f = run("COILTOOL field " + coils + " --from 0.1 --to 3.5 --samples 5");
            ASSERT_EQ(f.status, 0) << c.count;
            EXPECT_EQ(f.out, one_cell) << c.count;
        }
    }
}

TEST(CoiltoolInputs, OptimiserNeverDrivesACoilThroughTheAxis) {
    // Toward a goal of 100 T the inner radius shrinks, but a step that would take it to
    // zero or below is undone.
    const std::string coils = write_file("axis.txt", "h\n0.15 1 -0.1 0.3 5e7\n");
    const std::string goal = write_file("goal_100.txt", "z B\n-1.5 100\n3.5 100\n");
    ToolRun r = run("COILTOOL optimise " + coils + " " + goal + " --mark 0:R_in --steps 200");
    ASSERT_EQ(r.status, 0) << r.err;
    double r_in = -1, r_out, zl, zr, j;
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find('\n') + 1).c_str(), "%lg %lg %lg %lg %lg", &r_in, &r_out, &zl, &zr, &j), 5);
    EXPECT_GT(r_in, 0.0);
    EXPECT_LT(r_in, 0.15);  // it did move toward the axis
}

TEST(CoiltoolInputs, ArgumentErrorsAreOneLineAndAPointer) {
    struct Case { const char* line; const char* says; };
    const Case cases[] = {{"COILTOOL field", "field needs a coil file"},
                          {"COILTOOL field x --samples 0", "bad value for --samples"},
                          {"COILTOOL frobnicate", "unknown command: frobnicate"},
                          {"COILTOOL transmission a", "transmission needs a coil file and a particle file"}};
    for (const Case& c : cases) {
        ToolRun r = run(c.line);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_EQ(r.err, std::string("coiltool: ") + c.says + (c.says[0] == 'b' ? ": 0" : "") +
                             "\nTry 'coiltool --help' (or 'coiltool COMMAND --help') for more information.\n")
            << c.line;
    }
    ToolRun help = run("COILTOOL stats --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: coiltool stats COILS", 0), 0u) << help.out;
    EXPECT_EQ(help.out.find("transmission"), std::string::npos) << help.out;
}

TEST(CoiltoolInputs, AFileNameNeverActsAsAMarker) {
    ToolRun r = run("cd '" + DIR + "' && COILTOOL transmission " + EXAMPLES + "/coils.txt '[FATAL].txt'");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open particle file [FATAL].txt"), std::string::npos) << r.err;
}

TEST(CoiltoolInputs, AnOutputThatIsNotAFileIsWrittenNotReplaced) {
    // A FIFO (like a device) named with -o is written through; a safe save by rename
    // would have turned it into a plain file.
    const std::string coils = write_file("fifo_coils.txt", COILS);
    const std::string goal = write_file("fifo_goal.txt", "z B\n-1.5 10\n3.5 12\n");
    const std::string fifo = DIR + "/inputs_out.fifo", copy = DIR + "/inputs_fifo_copy.txt";
    ToolRun r = run("rm -f " + fifo + " && mkfifo " + fifo + " && (cat " + fifo + " > " + copy + " &) && COILTOOL optimise " +
                    coils + " " + goal + " --mark 0:J -o " + fifo + " && sleep 0.5 && test -p " + fifo);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(copy);
    EXPECT_EQ(text.rfind("R_in\tR_out", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;  // header and two coils
}

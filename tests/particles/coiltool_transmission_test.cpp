// coiltool transmission run as a child process on the example workspace.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Runs coiltool from the example workspace with `args`; standard error is discarded.
ToolRun coiltool(const std::string& args) {
    std::string command = std::string("cd '") + TEST_SOURCE_DIR + "/examples' && '" + TEST_OUTPUT_DIR +
                          "/../bin/coiltool' " + args + " 2>/dev/null";
    ToolRun run = {-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(CoiltoolTransmission, ExampleFigureIsRepeatable) {
    ToolRun first = coiltool("transmission coils.txt 'data\\E=10.GeV.txt'");
    ASSERT_EQ(first.status, 0) << first.out;
    double percent = -1, error = -1;
    ASSERT_EQ(std::sscanf(first.out.c_str(), "%lg (+/- %lg) %% transmission", &percent, &error), 2) << first.out;
    EXPECT_GT(percent, 0);
    EXPECT_LT(percent, 100);
    EXPECT_GT(error, 0);
    EXPECT_LT(error, percent);
    int transmitted = -1, lost = -1, other = -1, total = -1;
    const char* counts = first.out.c_str() + first.out.find('\n') + 1;
    ASSERT_EQ(std::sscanf(counts, "transmitted %d, lost %d, other %d of %d pions", &transmitted, &lost, &other, &total),
              4);
    EXPECT_EQ(transmitted + lost + other, total);
    EXPECT_GT(total, 2000);

    ToolRun second = coiltool("transmission coils.txt data/E=10.GeV.txt");
    ASSERT_EQ(second.status, 0);
    // Everything but the timing line is the same.
    EXPECT_EQ(second.out.substr(0, second.out.find("tracked in")), first.out.substr(0, first.out.find("tracked in")));
}

TEST(CoiltoolTransmission, Failures) {
    EXPECT_EQ(coiltool("transmission coils.txt data/no_such_file.txt").status, 2);
    EXPECT_EQ(coiltool("transmission coils.txt").status, 2);
    EXPECT_EQ(coiltool("transmission coils.txt data/E=10.GeV.txt --from 3 --to 1").status, 2);
    EXPECT_EQ(coiltool("transmission coils.txt data/E=10.GeV.txt --to nan").status, 2);
    // A file without pions gives no figure.
    EXPECT_EQ(coiltool("transmission coils.txt goal.txt").status, 1);
}

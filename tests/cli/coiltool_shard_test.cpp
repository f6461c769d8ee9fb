// coiltool transmission split into shards and merged, and its substeps and field choice,
// run as a program on the example files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/coiltool_run.h"

namespace {

using namespace coiltool_run;

const std::string COILS = EXAMPLES + "/coils.txt";
const std::string PARTICLES = "'" + EXAMPLES + "/data/E=10.GeV.txt'";

// The first two lines (figure and counts) of a transmission or merge output.
std::string figure_and_counts(const std::string& out) {
    size_t first = out.find('\n');
    if (first == std::string::npos) return out;
    return out.substr(0, out.find('\n', first + 1) + 1);
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The shard lines of `n` shards of the example coils' run over `particles` (extra
// arguments appended), shard k of them as lines[k].
std::vector<std::string> shard_lines(int n, const std::string& extra = "", const std::string& particles = PARTICLES) {
    std::vector<std::string> lines;
    for (int k = 0; k < n; k++) {
        ToolRun r = run("COILTOOL transmission " + COILS + " " + particles + " --shard " + std::to_string(k) + "/" +
                        std::to_string(n) + " " + extra);
        EXPECT_EQ(r.status, 0) << k << "/" << n << ": " << r.err;
        lines.push_back(r.out);
    }
    return lines;
}

}  // namespace

TEST(CoiltoolShard, MergedShardsGiveTheFigureOfOneRun) {
    ToolRun whole = run("COILTOOL transmission " + COILS + " " + PARTICLES);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::string expected = figure_and_counts(whole.out);
    int pions = 0;
    ASSERT_EQ(std::sscanf(expected.substr(expected.find('\n') + 1).c_str(), "transmitted %*d, lost %*d, other %*d of %d",
                          &pions), 1) << expected;
    double percent = 0, error = 0;
    ASSERT_EQ(std::sscanf(expected.c_str(), "%lg (+/- %lg)", &percent, &error), 2);

    // Each N is merged a different way: one file, one file per shard in reverse order,
    // and all lines concatenated on standard input.
    for (int n : {1, 3, 7}) {
        const std::vector<std::string> lines = shard_lines(n);
        long counted = 0;
        double sum_w = 0, sum_t = 0, sum_t2 = 0;
        std::string all, files;
        for (int k = n - 1; k >= 0; k--) {
            const std::vector<std::string> w = words_of(lines[size_t(k)]);
            ASSERT_EQ(w.size(), 13u) << lines[size_t(k)];
            EXPECT_EQ(w[0], "shard");
            EXPECT_EQ(w[1], std::to_string(k));
            EXPECT_EQ(w[2], std::to_string(n));
            EXPECT_EQ(w[3], std::to_string(pions));
            // This shard holds the pions k, k + n, ...: ceil((pions - k) / n) of them.
            const long mine = std::atol(w[9].c_str()) + std::atol(w[10].c_str()) + std::atol(w[11].c_str());
            EXPECT_EQ(mine, (pions - k + n - 1) / n) << k << "/" << n;
            counted += mine;
            // The sums read by the C library's own hexadecimal float reader.
            sum_w += std::strtod(w[6].c_str(), nullptr);
            sum_t += std::strtod(w[7].c_str(), nullptr);
            sum_t2 += std::strtod(w[8].c_str(), nullptr);
            all += lines[size_t(k)];
            files += ' ';
            files += write_file(std::to_string(n) + "_" + std::to_string(k) + ".txt", lines[size_t(k)]);
        }
        EXPECT_EQ(counted, pions) << n;
        // The figure from the shard sums (rounded here in another order) agrees to the
        // printed digits: the text of the sums means what the figure was made of.
        EXPECT_NEAR(100 * sum_t / sum_w, percent, 1e-5 * percent) << n;
        EXPECT_NEAR(100 * std::sqrt(sum_t2) / sum_w, error, 1e-5 * error) << n;

        const std::string merge_line = n == 1   ? "COILTOOL merge " + write_file("one.txt", all)
                                       : n == 3 ? "COILTOOL merge" + files
                                                : "cat " + write_file("seven.txt", all) + " | COILTOOL merge -";
        ToolRun merged = run(merge_line);
        ASSERT_EQ(merged.status, 0) << n << ": " << merged.err;
        EXPECT_EQ(figure_and_counts(merged.out), expected) << n;
        EXPECT_NE(merged.out.find("over " + std::to_string(n) + " shards"), std::string::npos) << merged.out;
    }
}

TEST(CoiltoolShard, MergeRefusesAnythingButOneWholeSplit) {
    // The first 500 records of the example file, and the whole file as another one.
    const std::string small = DIR + "/shard_head.txt";
    ASSERT_EQ(run("head -n 501 " + PARTICLES + " > " + small).status, 0);
    const std::vector<std::string> three = shard_lines(3, "", small);
    const std::vector<std::string> two = shard_lines(2, "", small);
    const std::vector<std::string> other_view = shard_lines(3, "--to 3.4", small);
    const std::vector<std::string> other_substeps = shard_lines(3, "--substeps 2", small);
    ToolRun other_file = run("COILTOOL transmission " + COILS + " " + PARTICLES + " --shard 1/3");
    ASSERT_EQ(other_file.status, 0) << other_file.err;
    // Shard 2 claiming one pion more than the split gives it, and a line cut short.
    std::vector<std::string> w = words_of(three[2]);
    ASSERT_EQ(w.size(), 13u);
    w[11] = std::to_string(std::atol(w[11].c_str()) + 1);
    std::string bad_count, cut;
    for (size_t i = 0; i < w.size(); i++) {
        bad_count += w[i] + (i + 1 < w.size() ? " " : "\n");
        if (i < 12) cut += w[i] + (i + 1 < 12 ? " " : "\n");
    }
    ToolRun whole = run("COILTOOL transmission " + COILS + " " + small);
    ASSERT_EQ(whole.status, 0);

    struct Case { const char* what; std::string input; const char* says; };
    const Case cases[] = {
        {"a missing shard", three[0] + three[2], "missing 1 of 3 shards: 1"},
        {"a shard twice", three[0] + three[1] + three[1] + three[2], "shard 1/3 appears twice"},
        {"mixed splits", three[0] + three[1] + three[2] + two[0], "shards of different splits: N = 3 and N = 2"},
        {"another particle file", three[0] + other_file.out + three[2], "shards of different particle files"},
        {"another view", three[0] + three[1] + other_view[2], "shards of different runs"},
        {"other substeps", other_substeps[0] + three[1] + three[2], "shards of different runs"},
        {"a garbage line", three[0] + "hello world\n" + three[1] + three[2], ":2: not a shard line"},
        {"a whole run's output", whole.out, ":1: not a shard line"},
        {"counts the split cannot give", three[0] + three[1] + bad_count, ":3: not a shard line"},
        {"a line cut short", three[0] + three[1] + cut, ":3: not a shard line"},
        {"a sum that is no number", three[0] + three[1] + "shard 2 3 10 0000000000000000 0000000000000000 1.5 0x1p0 "
                                                          "0x1p0 1 1 1 0.1\n", ":3: not a shard line"},
        {"nothing", "", "no shard lines"},
        {"blank lines only", "\n  \n\n", "no shard lines"},
    };
    for (const Case& c : cases) {
        const std::string file = write_file("refused.txt", c.input);
        ToolRun r = run("COILTOOL merge " + file);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    }
    // Blank lines between shard lines, and Windows line ends, are fine.
    std::string crlf = three[1];
    crlf.insert(crlf.size() - 1, "\r");
    ToolRun fine = run("COILTOOL merge " + write_file("blank.txt", three[0] + "\n\n" + crlf + "  \n" + three[2] + "\n"));
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(figure_and_counts(fine.out), figure_and_counts(whole.out));
    // Arguments.
    const std::string one = write_file("args.txt", three[0]);
    for (const std::string& line : {std::string("COILTOOL merge"), "COILTOOL merge " + DIR + "/shard_no_such_file.txt",
                                    "COILTOOL merge - - < " + one, "COILTOOL merge --frobnicate " + one,
                                    "COILTOOL merge " + DIR}) {
        ToolRun r = run(line);
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_NE(r.err, "") << line;
    }
}

TEST(CoiltoolShard, SubstepsRefineTheFigureSlightly) {
    ToolRun plain = run("COILTOOL transmission " + COILS + " " + PARTICLES);
    ToolRun one = run("COILTOOL transmission " + COILS + " " + PARTICLES + " --substeps 1 --field paraxial");
    ToolRun two = run("COILTOOL transmission " + COILS + " " + PARTICLES + " --substeps 2");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(figure_and_counts(one.out), figure_and_counts(plain.out));  // the defaults
    double p1 = -1, p2 = -1;
    ASSERT_EQ(std::sscanf(one.out.c_str(), "%lg", &p1), 1);
    ASSERT_EQ(std::sscanf(two.out.c_str(), "%lg", &p2), 1);
    EXPECT_GT(p1, 0);
    EXPECT_NEAR(p2, p1, 0.5) << "substeps change the path, not the physics";
    int t = -1, l = -1, o = -1, n = -1;
    ASSERT_EQ(std::sscanf(two.out.substr(two.out.find('\n') + 1).c_str(),
                          "transmitted %d, lost %d, other %d of %d pions", &t, &l, &o, &n), 4) << two.out;
    EXPECT_EQ(t + l + o, n);
    EXPECT_GT(n, 2000);
}

TEST(CoiltoolShard, BadOptionValuesAreUsageErrors) {
    const std::string base = "COILTOOL transmission " + COILS + " " + PARTICLES + " ";
    for (const char* args : {"--substeps 0", "--substeps 1001", "--substeps two", "--substeps 1.5", "--substeps",
                             "--substeps -3", "--field", "--field approximate", "--shard 3/3", "--shard -1/2",
                             "--shard 1/0", "--shard x", "--shard 1/2/3", "--shard 1/", "--shard /2",
                             "--shard 0/1000001", "--shard"}) {
        ToolRun r = run(base + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find(std::string(args).find(' ') == std::string::npos ? "needs a value" : "bad value for"),
                  std::string::npos)
            << args << ": " << r.err;
    }
    // The exact field is either built (a figure) or refused with its reason, never
    // silently replaced by the paraxial one.
    ToolRun exact = run(base + "--field exact");
    if (exact.status == 0) {
        EXPECT_NE(exact.out.find("% transmission"), std::string::npos) << exact.out;
    } else {
        EXPECT_EQ(exact.status, 2);
        EXPECT_EQ(exact.out, "");
        EXPECT_NE(exact.err.find("exact field"), std::string::npos) << exact.err;
    }
}

TEST(CoiltoolShard, AbsurdWeightsGiveNoFigure) {
    // Two pions straight down the bore from the target face with weight 1e300: the
    // weights add up to a double, their squares do not, so there is no error estimate
    // and no figure.
    const std::string file = write_file("huge.txt", "# h\n1 3 1.0 1e300 0 0 20 0 0 1 0\n2 3 1.0 1e300 0 0 20 0 0 1 0\n");
    ToolRun whole = run("COILTOOL transmission " + COILS + " " + file);
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("too large"), std::string::npos) << whole.err;
    ToolRun merged = run("(COILTOOL transmission " + COILS + " " + file + " --shard 0/2; COILTOOL transmission " +
                         COILS + " " + file + " --shard 1/2) | COILTOOL merge -");
    EXPECT_EQ(merged.status, 1);
    EXPECT_NE(merged.err.find("too large"), std::string::npos) << merged.err;
}

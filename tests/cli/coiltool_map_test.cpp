// coiltool map and export g4beamline, read back by readers written here from the file
// formats (not from the writer's code) and compared with the exact field of the coils
// and with the coil file itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "field/exact_field.h"
#include "field/onaxis_field.h"
#include "model/coil_file.h"
#include "tests/cli/coiltool_run.h"

namespace {

using namespace coiltool_run;

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct Coils {
    std::vector<BlockCoil> coils;
    RepeatCell cell = SINGLE_CELL;
    CoilSetView view() const { return {coils, cell}; }
};

Coils load(const std::string& path) {
    Coils c;
    DynArray a = {};
    std::string why;
    EXPECT_TRUE(read_coil_file(path.c_str(), &a, &c.cell, &why)) << path << ": " << why;
    auto v = dynarray_view<BlockCoil>(a);
    c.coils.assign(v.begin(), v.end());
    dynarray_release(a);
    return c;
}

// The error coiltool reported on stderr: "bilinear interpolation error: E T ...".
double reported_error(const std::string& err) {
    size_t at = err.find("bilinear interpolation error: ");
    EXPECT_NE(at, std::string::npos) << err;
    if (at == std::string::npos) return -1;
    return std::stod(err.substr(at + 30));
}

// A map read back: values at (z_j, r_i) in m and T, with the grid.
struct ReadMap {
    double z0 = 0, dz = 0, dr = 0;
    long nz = 0, nr = 0;
    std::vector<double> bz, br;  // index j * nr + i
    double Bz(long j, long i) const { return bz[size_t(j * nr + i)]; }
    double Br(long j, long i) const { return br[size_t(j * nr + i)]; }
};

// Reads G4beamline's cylinder map: '#' lines, "cylinder Z0= nR= nZ= dR= dZ=" (mm),
// "data", then nR x nZ lines "R Z Br Bz" (mm, T), all Z of the first R first.
// Positions must lie on the grid to 0.01 mm.
ReadMap read_cylinder_map(const std::string& text) {
    ReadMap m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.rfind("#", 0) == 0) {}
    std::istringstream head(line);
    std::string word;
    head >> word;
    EXPECT_EQ(word, "cylinder");
    std::map<std::string, double> p;
    while (head >> word) {
        size_t eq = word.find('=');
        EXPECT_NE(eq, std::string::npos) << word;
        p[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
    }
    m.z0 = p["Z0"] * 1e-3, m.dz = p["dZ"] * 1e-3, m.dr = p["dR"] * 1e-3;
    m.nz = long(p["nZ"]), m.nr = long(p["nR"]);
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "data");
    m.bz.assign(size_t(m.nz * m.nr), NAN);
    m.br.assign(size_t(m.nz * m.nr), NAN);
    for (long i = 0; i < m.nr; i++)
        for (long j = 0; j < m.nz; j++) {
            EXPECT_TRUE(std::getline(in, line));
            std::istringstream f(line);
            double R, Z, Br, Bz;
            EXPECT_TRUE(f >> R >> Z >> Br >> Bz) << line;
            EXPECT_FALSE(f >> word) << "extra column: " << line;
            EXPECT_NEAR(R, double(i) * m.dr * 1e3, 0.01) << line;
            EXPECT_NEAR(Z, (m.z0 + double(j) * m.dz) * 1e3, 0.01) << line;
            m.bz[size_t(j * m.nr + i)] = Bz;
            m.br[size_t(j * m.nr + i)] = Br;
        }
    while (std::getline(in, line)) EXPECT_TRUE(line.empty()) << "line after the data: " << line;
    return m;
}

// Reads the TSV map: a header line, then "z r Bz Br" per line, z-major from (z0, 0).
ReadMap read_tsv_map(const std::string& text, double z0, double dz, double dr, long nz, long nr) {
    ReadMap m{z0, dz, dr, nz, nr, std::vector<double>(size_t(nz * nr), NAN), std::vector<double>(size_t(nz * nr), NAN)};
    std::istringstream in(text);
    std::string line;
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    EXPECT_TRUE(line.find("Bz") != std::string::npos) << line;
    for (long j = 0; j < nz; j++)
        for (long i = 0; i < nr; i++) {
            EXPECT_TRUE(std::getline(in, line));
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
            double z, r, Bz, Br;
            EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &z, &r, &Bz, &Br), 4) << line;
            EXPECT_NEAR(z, z0 + double(j) * dz, 1e-9) << line;
            EXPECT_NEAR(r, double(i) * dr, 1e-9) << line;
            m.bz[size_t(j * nr + i)] = Bz;
            m.br[size_t(j * nr + i)] = Br;
        }
    EXPECT_FALSE(std::getline(in, line) && !line.empty()) << "extra line: " << line;
    return m;
}

// Bilinear interpolation of a read map (written here from the textbook formula).
void bilinear(const ReadMap& m, double z, double r, double* bz, double* br) {
    double u = (z - m.z0) / m.dz, v = r / m.dr;
    long j = std::min(long(u), m.nz - 2), i = std::min(long(v), m.nr - 2);
    double a = u - double(j), b = v - double(i);
    *bz = (1 - a) * (1 - b) * m.Bz(j, i) + a * (1 - b) * m.Bz(j + 1, i) + (1 - a) * b * m.Bz(j, i + 1) + a * b * m.Bz(j + 1, i + 1);
    *br = (1 - a) * (1 - b) * m.Br(j, i) + a * (1 - b) * m.Br(j + 1, i) + (1 - a) * b * m.Br(j, i + 1) + a * b * m.Br(j + 1, i + 1);
}

// Every grid value equals the exact field to the printed precision (relative `digits`,
// against the peak for values near zero); interpolation at random points stays within
// the reported error.
void check_map(const ReadMap& m, const Coils& c, double rel, double reported, const char* what) {
    double peak = 0;
    for (size_t k = 0; k < m.bz.size(); k++) peak = std::max(peak, std::hypot(m.bz[k], m.br[k]));
    ASSERT_GT(peak, 0) << what;
    long bad = 0;
    for (long j = 0; j < m.nz; j++)
        for (long i = 0; i < m.nr; i++) {
            FieldRZ e = exact_field(c.view(), m.z0 + double(j) * m.dz, double(i) * m.dr);
            bool ok = std::fabs(m.Bz(j, i) - e.Bz) <= rel * (std::fabs(e.Bz) + 1e-6 * peak) &&
                      std::fabs(m.Br(j, i) - e.Br) <= rel * (std::fabs(e.Br) + 1e-6 * peak);
            if (!ok && bad++ < 5)
                ADD_FAILURE() << what << " at z " << m.z0 + double(j) * m.dz << " r " << double(i) * m.dr << ": map "
                              << m.Bz(j, i) << " " << m.Br(j, i) << " exact " << e.Bz << " " << e.Br;
        }
    EXPECT_EQ(bad, 0) << what;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uz(m.z0, m.z0 + double(m.nz - 1) * m.dz), ur(0, double(m.nr - 1) * m.dr);
    double worst = 0;
    for (int k = 0; k < 2000; k++) {
        double z = uz(rng), r = ur(rng), bz, br;
        bilinear(m, z, r, &bz, &br);
        FieldRZ e = exact_field(c.view(), z, r);
        worst = std::max(worst, std::hypot(bz - e.Bz, br - e.Br));
    }
    EXPECT_LE(worst, reported * (1 + 1e-6)) << what;
    EXPECT_GT(worst, 0.01 * reported) << what << ": the reported error is far above what interpolation makes";
    // The outermost grid lines, which random points never hit: midway between two
    // nodes of the last r line and of the last z line.
    double edge = 0;
    const long jl = m.nz - 1, il = m.nr - 1;
    for (long j = 0; j + 1 < m.nz; j++) {
        FieldRZ e = exact_field(c.view(), m.z0 + (double(j) + 0.5) * m.dz, double(il) * m.dr);
        edge = std::max(edge, std::hypot(0.5 * (m.Bz(j, il) + m.Bz(j + 1, il)) - e.Bz, 0.5 * (m.Br(j, il) + m.Br(j + 1, il)) - e.Br));
    }
    for (long i = 0; i + 1 < m.nr; i++) {
        FieldRZ e = exact_field(c.view(), m.z0 + double(jl) * m.dz, (double(i) + 0.5) * m.dr);
        edge = std::max(edge, std::hypot(0.5 * (m.Bz(jl, i) + m.Bz(jl, i + 1)) - e.Bz, 0.5 * (m.Br(jl, i) + m.Br(jl, i + 1)) - e.Br));
    }
    EXPECT_LE(edge, reported * (1 + 1e-6)) << what << ": the error on the grid's outermost lines is not reported";
}

// A deck read back: "coil NAME innerRadius= outerRadius= length=", "solenoid NAME
// coilName= current=", "place NAME z=" (mm, A/mm^2), giving coils with Z from the centre.
std::vector<BlockCoil> read_deck(const std::string& text) {
    std::map<std::string, std::map<std::string, double>> coil;
    std::map<std::string, std::string> sol_coil;
    std::map<std::string, double> sol_j;
    std::vector<BlockCoil> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string cmd, name, word;
        f >> cmd >> name;
        for (char ch : name) EXPECT_TRUE(std::isalnum((unsigned char)ch) || ch == '_') << name;
        std::map<std::string, std::string> p;
        while (f >> word) p[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
        if (cmd == "coil") {
            EXPECT_EQ(coil.count(name), 0u) << "duplicate " << name;
            coil[name] = {{"ri", std::stod(p["innerRadius"])}, {"ro", std::stod(p["outerRadius"])}, {"len", std::stod(p["length"])}};
        } else if (cmd == "solenoid") {
            EXPECT_EQ(sol_coil.count(name), 0u) << "duplicate " << name;
            EXPECT_EQ(coil.count(p["coilName"]), 1u) << line;
            sol_coil[name] = p["coilName"];
            sol_j[name] = std::stod(p["current"]);
        } else if (cmd == "place") {
            EXPECT_EQ(sol_coil.count(name), 1u) << line;
            auto& k = coil[sol_coil[name]];
            double z = std::stod(p["z"]);
            BlockCoil b = {};
            b.R_in = k["ri"] * 1e-3, b.R_out = k["ro"] * 1e-3;
            b.Z_left = (z - 0.5 * k["len"]) * 1e-3, b.Z_right = (z + 0.5 * k["len"]) * 1e-3;
            b.J = sol_j[name] * 1e6;
            out.push_back(b);
        } else {
            ADD_FAILURE() << "unknown command: " << line;
        }
    }
    return out;
}

const char* REPEATED =
    "R_in\tR_out\tZ_left\tZ_right\tJ\n"
    "0.15\t0.4\t-0.2\t0.1\t4e7\n"
    "0.2\t0.35\t0.2\t0.45\t-3e7\n"    // reversed
    "0.5\t0.6\t0\t0.3\t0\n"           // switched off
    "0.15\t0.4\t0.5\t0.8\t4e7\n"      // same cross-section as the first
    "repeat 3 1.1\n";

}  // namespace

TEST(CoiltoolMap, G4beamlineAndTsvMapsHoldTheExactFieldAndTheReportedError) {
    const std::string rep = write_file("repeated.txt", REPEATED);
    struct Case {
        const char* what;  // source of the reference: exact_field of the coil file
        std::string coils, z, r;
        double z0, dz, dr;
        long nz, nr;
    };
    const Case cases[] = {
        {"examples/coils.txt", EXAMPLES + "/coils.txt", "-1.5:3.5:0.05", "0.75:0.025", -1.5, 0.05, 0.025, 101, 31},
        {"repeat, reversed and switched-off coils", rep, "-0.5:3.5:0.04", "0.7:0.05", -0.5, 0.04, 0.05, 101, 15},
        // The last r line is the inner face of every coil, where the error is largest.
        {"outermost r line on the windings' inner faces", EXAMPLES + "/coils.txt", "-1.5:3.5:0.005", "0.15:0.005", -1.5, 0.005, 0.005, 1001, 31},
    };
    for (const Case& c : cases) {
        Coils set = load(c.coils);
        const std::string g4 = DIR + "/map_out.g4bl", tsv = DIR + "/map_out.tsv";
        ToolRun a = run("COILTOOL map " + c.coils + " --z " + c.z + " --r " + c.r + " --format g4beamline -o " + g4);
        ASSERT_EQ(a.status, 0) << c.what << ": " << a.err;
        EXPECT_TRUE(a.out.empty()) << c.what;
        ReadMap m = read_cylinder_map(read_file(g4));
        ASSERT_EQ(m.nz, c.nz) << c.what;
        ASSERT_EQ(m.nr, c.nr) << c.what;
        EXPECT_NEAR(m.z0, c.z0, 1e-12);
        check_map(m, set, 1e-8, reported_error(a.err), c.what);

        ToolRun t = run("COILTOOL map " + c.coils + " --z " + c.z + " --r " + c.r);
        ASSERT_EQ(t.status, 0) << c.what << ": " << t.err;
        ReadMap tm = read_tsv_map(t.out, c.z0, c.dz, c.dr, c.nz, c.nr);
        check_map(tm, set, 1e-10, reported_error(t.err), c.what);
        ToolRun f = run("COILTOOL map " + c.coils + " --z " + c.z + " --r " + c.r + " -o " + tsv);
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(read_file(tsv), t.out) << c.what << ": -o and standard output differ";
    }
}

TEST(CoiltoolMap, DeckGivesBackTheExpandedCoils) {
    const std::string rep = write_file("deck_repeated.txt", REPEATED);
    for (const std::string& path : {EXAMPLES + "/coils.txt", rep}) {
        Coils set = load(path);
        DynArray e = expand_repeated(set.view());
        std::vector<BlockCoil> want;
        for (const BlockCoil& c : dynarray_view<BlockCoil>(e))
            if (c.J != 0) want.push_back(c);
        long off = long(dynarray_view<BlockCoil>(e).size() - want.size());
        dynarray_release(e);
        ToolRun r = run("COILTOOL export g4beamline " + path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<BlockCoil> got = read_deck(r.out);
        ASSERT_EQ(got.size(), want.size()) << path;
        // Match each wanted coil to one read coil (order is the deck's own).
        std::vector<bool> used(got.size(), false);
        for (const BlockCoil& w : want) {
            bool found = false;
            for (size_t k = 0; k < got.size() && !found; k++) {
                const BlockCoil& g = got[k];
                if (used[k] || std::fabs(g.R_in - w.R_in) > 1e-6 || std::fabs(g.R_out - w.R_out) > 1e-6 ||
                    std::fabs(g.Z_left - w.Z_left) > 1e-6 || std::fabs(g.Z_right - w.Z_right) > 1e-6 ||
                    std::fabs(g.J - w.J) > 1e-9 * std::fabs(w.J))
                    continue;
                used[k] = found = true;
            }
            EXPECT_TRUE(found) << path << ": coil " << w.R_in << " " << w.R_out << " " << w.Z_left << " " << w.Z_right << " "
                               << w.J << " not in the deck\n" << r.out;
        }
        EXPECT_EQ(r.out.find("switched off") != std::string::npos, off > 0) << r.out;
        EXPECT_NE(r.out.find(path), std::string::npos) << "the deck names its source";
        if (off > 0) {
            // one coil in each of the three cells is off: sol_K_2
            for (const char* name : {"sol_0_2", "sol_1_2", "sol_2_2"}) EXPECT_NE(r.out.find(name), std::string::npos) << name;
        }
    }
}

TEST(CoiltoolMap, DeckWithMapReadsTheMapItWrote) {
    const std::string deck = DIR + "/map_deck.g4bl", map = DIR + "/map_deck_map.txt";
    std::remove(map.c_str());
    ToolRun r = run("COILTOOL export g4beamline " + EXAMPLES + "/coils.txt -o " + deck + " --map " + map +
                    " --z -1.5:3.5:0.1 --r 0.75:0.05");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(deck);
    EXPECT_NE(text.find("fieldmap coilmap file=" + map + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("place coilmap z=0\n"), std::string::npos) << text;
    ToolRun same = run("COILTOOL map " + EXAMPLES + "/coils.txt --z -1.5:3.5:0.1 --r 0.75:0.05 --format g4beamline");
    EXPECT_EQ(read_cylinder_map(read_file(map)).bz, read_cylinder_map(same.out).bz);
}

TEST(CoiltoolMap, BadGridsAndFailedWritesLeaveNoFile) {
    const std::string coils = EXAMPLES + "/coils.txt";
    const std::string target = DIR + "/map_bad.out";
    struct Case { const char* what; std::string args; int status; };
    const Case cases[] = {
        {"zero z step", "--z 0:1:0 --r 0.5:0.1", 2},
        {"negative z step", "--z 0:1:-0.1 --r 0.5:0.1", 2},
        {"zero r step", "--z 0:1:0.1 --r 0.5:0", 2},
        {"Z1 below Z0", "--z 1:0:0.1 --r 0.5:0.1", 2},
        {"negative R1", "--z 0:1:0.1 --r -0.5:0.1", 2},
        {"not a number", "--z a:1:0.1 --r 0.5:0.1", 2},
        {"nan", "--z nan:1:0.1 --r 0.5:0.1", 2},
        {"missing part", "--z 0:1 --r 0.5:0.1", 2},
        {"extra part", "--z 0:1:0.1:4 --r 0.5:0.1", 2},
        {"z span not whole steps", "--z 0:1:0.3 --r 0.5:0.1", 2},
        {"too many points", "--z 0:1000:0.0001 --r 1:0.001", 2},
        {"far too many points", "--z 0:1e300:1e-300 --r 1:0.001", 2},
        {"no --r", "--z 0:1:0.1", 2},
        {"unknown format", "--z 0:1:0.1 --r 0.5:0.1 --format root", 2},
    };
    for (const Case& c : cases) {
        std::remove(target.c_str());
        ToolRun r = run("COILTOOL map " + coils + " " + c.args + " -o " + target);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_FALSE(exists(target)) << c.what;
        EXPECT_NE(r.err.find("coiltool:"), std::string::npos) << c.what;
        ToolRun e = run("COILTOOL export g4beamline " + coils + " -o " + target + " --map " + target + ".map " + c.args);
        if (std::string(c.what) != "unknown format") {
            EXPECT_EQ(e.status, 2) << c.what << ": " << e.err;
        }
        EXPECT_FALSE(exists(target)) << c.what;
        EXPECT_FALSE(exists(target + ".map")) << c.what;
    }
    // Unwritable targets: a directory, a place that cannot hold files; an old file kept.
    const std::string old = write_file("old.txt", "old contents\n");
    const std::string dir = test_path("dir");
    mkdir(dir.c_str(), 0755);
    const std::string unwritable[] = {dir, "/proc/x", DIR + "/no/such/dir/out"};
    for (const std::string& path : unwritable) {
        ToolRun r = run("COILTOOL map " + coils + " --z 0:1:0.1 --r 0.5:0.1 -o " + path);
        EXPECT_EQ(r.status, 1) << path << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_FALSE(exists(path + ".saving")) << path;
        ToolRun e = run("COILTOOL export g4beamline " + coils + " -o " + path);
        EXPECT_EQ(e.status, 1) << path << ": " << e.err;
    }
    struct stat info;
    EXPECT_TRUE(stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    // A write that cannot be made (the file's directory is read-only) leaves the old file
    // as it was; so does a bad grid.
    const std::string ro = test_path("ro");
    mkdir(ro.c_str(), 0755);
    std::ofstream(ro + "/kept.txt") << "kept\n";
    chmod(ro.c_str(), 0555);
    ToolRun r = run("COILTOOL map " + coils + " --z 0:1:0.1 --r 0.5:0.1 -o " + ro + "/kept.txt");
    chmod(ro.c_str(), 0755);
    if (geteuid() != 0) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(read_file(ro + "/kept.txt"), "kept\n");
    }
    ToolRun b = run("COILTOOL map " + coils + " --z 0:1:0 --r 0.5:0.1 -o " + old);
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(read_file(old), "old contents\n");
}

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "particles/mass_table.h"
#include "particles/particle_types.h"
#include "util/messages.h"

namespace {

// The last message the lookup sent, as a console line shows it.
std::string last_message;
void capture(MessageLevel level, const char* text) {
    last_message = std::string(level == MESSAGE_WARNING ? "[WARNING] " : "") + text;
}
void start_capture() {
    message_set_sink(capture);
    last_message.clear();
}
std::string bottom_line() { return last_message; }

}  // namespace

TEST(Species, LookupInEachScheme) {
    start_capture();
    struct Row { int32_t code, scheme, expected; const char* warning; };
    const Row rows[] = {
        {211, PID_PDG, 0, nullptr},     {-13, PID_PDG, 1, nullptr},    {3, PID_MARS, 0, nullptr},
        {3004, PID_MARS, 24, nullptr},  {8, PID_RANK, 24, nullptr},    {4, PID_MARS, 2, nullptr},
        {-3, PID_RANK, 2, nullptr},     {2112, PID_PDG, 15, nullptr},  {17, PID_MARS, 20, nullptr},
        // Searched from the top: MARS 8 is mu- (3), the only entry with that code.
        {8, PID_MARS, 3, nullptr},
        {211, PID_MARS, -1, "[WARNING] Unrecognised MARS PID 211"},
        // Species 16..24 have no PDG code.
        {3, PID_PDG, -1, "[WARNING] Unrecognised PDG PID 3"},
        {99, PID_RANK, -1, "[WARNING] Unrecognised invalid type PID 99"},
    };
    for (const Row& r : rows) {
        last_message.clear();
        EXPECT_EQ(species_from_pid(r.code, r.scheme), r.expected) << r.code << " scheme " << r.scheme;
        EXPECT_EQ(bottom_line(), r.warning ? r.warning : "") << r.code << " scheme " << r.scheme;
    }
}

TEST(Species, UnknownSchemeIsSilent) {
    start_capture();
    EXPECT_EQ(species_from_pid(3, 4), -1);
    EXPECT_EQ(species_from_pid(3, 0), -1);
    EXPECT_EQ(bottom_line(), "");
    message_set_sink(nullptr);
}

TEST(Species, NoCodeIsNeverACode) {
    // The placeholder of the species without a code in a scheme must not turn a file's
    // -9999 into one of them.
    start_capture();
    for (int32_t scheme : {PID_MARS, PID_PDG, PID_RANK}) {
        last_message.clear();
        EXPECT_EQ(species_from_pid(NO_CODE, scheme), -1) << scheme;
        EXPECT_NE(bottom_line().find("PID -9999"), std::string::npos) << scheme;
    }
}

TEST(Species, ChargesAreWholeElementaryCharges) {
    const int units[SPECIES_COUNT] = {1, 1, -1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 0, 0, -1, 5, 8, 11, 2, 1, 1, 2, 3};
    for (int s = 0; s < SPECIES_COUNT; s++) EXPECT_EQ(charge[s], units[s] * ELEMENTARY_CHARGE) << species_names[s];
    EXPECT_STREQ(species_names[0], "pi+");
    EXPECT_STREQ(species_names[19], "Na11+");
    EXPECT_STREQ(species_names[24], "Li7");
}

TEST(MassTable, MassesFromRestEnergies) {
    build_mass_table();
    ASSERT_NE(particle_mass, nullptr);
    // rest_energy / c^2, the figures of the species table.
    EXPECT_DOUBLE_EQ(particle_mass[SPECIES_PI_PLUS], 2.4880645422363e-28);
    EXPECT_DOUBLE_EQ(particle_mass[SPECIES_PI_MINUS], 2.4880645422363e-28);
    EXPECT_DOUBLE_EQ(particle_mass[SPECIES_MU_PLUS], 1.8835310914868048e-28);
    EXPECT_EQ(particle_mass[10], 0.0);  // nu_e
    for (int s = 0; s < SPECIES_COUNT; s++)
        EXPECT_EQ(particle_mass[s], rest_energy[s] / 8.987551787368176e16) << species_names[s];

    double* before = particle_mass;
    double pion = particle_mass[0];
    build_mass_table();
    EXPECT_EQ(particle_mass, before);
    EXPECT_EQ(particle_mass[0], pion);
}

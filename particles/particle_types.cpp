#include "particles/particle_types.h"

#include <cstdio>

#include "util/messages.h"

namespace {
constexpr double E = ELEMENTARY_CHARGE;
}

// Every table follows the order of species_names (the rest energies name each row).
const char* const species_names[SPECIES_COUNT] = {"pi+",   "mu+", "pi-", "mu-", "p", "pbar", "K+", "K-", "e+", "e-", "nu_e",
                                                  "nu_ebar", "nu_mu", "nu_mubar", "pi0", "n", "H-", "B5+", "O8+", "Na11+",
                                                  "He4", "t", "d", "He3", "Li7"};

const int32_t mars_codes[SPECIES_COUNT] = {3,  7,  4,  8,       1,    12,   5,     6,  11, 10, 20, 21, 18,
                                           19, 13, 2,  NO_CODE, 5006, 8008, 11012, 17, 15, 14, 16, 3004};

const int32_t pdg_codes[SPECIES_COUNT] = {211, -13, -211, 13, 2212, -2212, 321, -321, -11, 11, 12, -12, 14, -14, 111, 2112,
                                          NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE};

const int32_t rank_codes[SPECIES_COUNT] = {3,       2,       -3,      -2,      5,       -5,      4,       -4,      1,
                                           -1,      NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE, NO_CODE,
                                           NO_CODE, NO_CODE, NO_CODE, NO_CODE, 6,       7,       8};

const double charge[SPECIES_COUNT] = {E, E, -E, -E, E, -E, E, -E, E, -E, 0, 0, 0, 0, 0, 0,
                                      -E, 5 * E, 8 * E, 11 * E, 2 * E, E, E, 2 * E, 3 * E};

const double rest_energy[SPECIES_COUNT] = {
    2.2361608923663242e-11,  // pi+
    1.6928333227855763e-11,  // mu+
    2.2361608923663242e-11,  // pi-
    1.6928333227855763e-11,  // mu-
    1.5032773598167815e-10,  // p
    1.5032773598167815e-10,  // pbar
    7.909576692307741e-11,   // K+
    7.909576692307741e-11,   // K-
    8.187104385270682e-14,   // e+
    8.187104385270682e-14,   // e-
    0,                       // nu_e
    0,                       // nu_ebar
    0,                       // nu_mu
    0,                       // nu_mubar
    2.162563314407892e-11,   // pi0
    1.5053495043025564e-10,  // n
    1.504914699245593e-10,   // H-
    1.6548880675998002e-09,  // B5+
    2.4071099165088003e-09,  // O8+
    3.4602205049814e-09,     // Na11+
    5.971919073390333e-10,   // He4
    4.501205530320052e-10,   // t
    3.0050626683102445e-10,  // d
    4.5011758312057103e-10,  // He3
    1.0470810118485684e-09,  // Li7
};

int32_t species_from_pid(int32_t code, int32_t scheme) {
    const int32_t* table;
    const char* word;
    switch (scheme) {
        case PID_MARS: table = mars_codes; word = "MARS"; break;
        case PID_PDG: table = pdg_codes; word = "PDG"; break;
        case PID_RANK: table = rank_codes; word = "invalid type"; break;
        default: return -1;
    }
    // NO_CODE marks a missing entry, never a code to match.
    if (code != NO_CODE)
        for (int32_t s = SPECIES_COUNT - 1; s >= 0; s--)
            if (table[s] == code) return s;
    messagef(MESSAGE_WARNING, "Unrecognised %s PID %d", word, int(code));
    return -1;
}

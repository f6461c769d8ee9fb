// The particle species the library knows: their short names, their codes in the three
// numbering schemes (MARS, PDG, RANK), their charges and rest energies, and the lookup
// from a scheme code to a species index. A species index is 0..SPECIES_COUNT-1; -1
// means not recognised and must never be used as a table index.
#pragma once
#include <cstdint>

constexpr int SPECIES_COUNT = 25;
// Table entry of a species that has no code in a scheme.
constexpr int32_t NO_CODE = -9999;
constexpr double ELEMENTARY_CHARGE = 1.602176462e-19;  // C

// Species indices of the particles the library handles by name.
enum : int32_t { SPECIES_PI_PLUS = 0, SPECIES_MU_PLUS = 1, SPECIES_PI_MINUS = 2, SPECIES_MU_MINUS = 3 };

// Numbering schemes for species_from_pid.
enum : int32_t { PID_MARS = 1, PID_PDG = 2, PID_RANK = 3 };

// Constant tables indexed by species index.
extern const char* const species_names[SPECIES_COUNT];
extern const int32_t mars_codes[SPECIES_COUNT];
extern const int32_t pdg_codes[SPECIES_COUNT];
extern const int32_t rank_codes[SPECIES_COUNT];
extern const double charge[SPECIES_COUNT];       // C, whole multiples of ELEMENTARY_CHARGE
extern const double rest_energy[SPECIES_COUNT];  // m c^2, J

// The species whose code in `scheme` (PID_MARS, PID_PDG, PID_RANK) equals `code`,
// searching from the highest index down; -1 when none does (NO_CODE never matches), after printing
// "[WARNING] Unrecognised <MARS|PDG|invalid type> PID <code>" on the console (which may
// ask the user, and end the program if the user declines). Any other scheme gives -1
// silently.
int32_t species_from_pid(int32_t code, int32_t scheme);

// True for 0..SPECIES_COUNT-1.
inline bool species_valid(int32_t species) { return species >= 0 && species < SPECIES_COUNT; }

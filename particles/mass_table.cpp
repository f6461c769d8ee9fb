#include "particles/mass_table.h"

#include <mutex>

#include "particles/particle_types.h"

double* particle_mass = nullptr;

// The table is computed once, even when tracking threads ask for it together, and never
// changes afterwards.
void build_mass_table() {
    static std::once_flag once;
    std::call_once(once, [] {
        static double table[SPECIES_COUNT];
        for (int s = SPECIES_COUNT - 1; s >= 0; s--) table[s] = rest_energy[s] / 8.987551787368176e16;
        particle_mass = table;
    });
}

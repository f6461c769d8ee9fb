#include "particles/mass_table.h"

#include <cstdlib>

#include "particles/particle_types.h"

double* particle_mass = nullptr;

void build_mass_table() {
    if (particle_mass) return;
    double* table = static_cast<double*>(std::malloc(sizeof(double) * SPECIES_COUNT));
    if (!table) std::abort();
    for (int s = SPECIES_COUNT - 1; s >= 0; s--) table[s] = rest_energy[s] / 8.987551787368176e16;
    particle_mass = table;
}

// Rest masses of the species, built once at start-up for the tracking step.
#pragma once

// Rest mass in kg of each species (rest_energy / c^2; 0 for the neutrinos), indexed by
// species index; null until build_mass_table has run, and never freed after.
extern double* particle_mass;

// Fills particle_mass on the first call; later calls return at once.
void build_mass_table();

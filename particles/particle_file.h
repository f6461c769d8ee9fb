// The particle data file loader: the charged pions of a target simulation's output, as
// live particles in metres and gamma times velocity.
//
// File format: a header line, then records of eleven white-space separated fields read
// as a stream (a record may span lines): event (int, unused), MARS particle code (int),
// kinetic energy (GeV), weight, x y z (cm), direction (unit vector, 3 reals), time (s).
#pragma once
#include <cstdint>

#include "particles/particle.h"

// At most this many lines (header included) are counted, and so read per pass.
constexpr int32_t MAX_PARTICLE_LINES = 5000;
constexpr double GEV = 1.602176462e-10;  // J
constexpr double SPEED_OF_LIGHT = 299792458.0;  // m/s

// Reads the file at `path` (a backslash counts as a directory separator) and returns
// its pi+ and pi- records as live particles, showing progress on the console. copies 0
// reads the file once as it stands; copies n > 0 reads it n times, each copy with
// weight / n and turned about the z axis by its own random angle (negative counts as 0).
// A file that cannot be opened shows "CSV read of '<path>' failed, generating error
// box" and gives the all-zero set. Unrecognised particle codes warn on the console
// (one line each) and are skipped, as are other species. A read that finds fewer than
// eleven numeric fields, or a non-finite value or negative energy, is skipped; after a
// token that is not a number the rest of its line is skipped too, so one bad line
// cannot spoil the records after it.
ParticleSet load_particle_file(const char* path, int32_t copies);

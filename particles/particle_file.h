// The particle data file loader: the charged pions of a target simulation's output, as
// live particles in metres and gamma times velocity.
//
// File format: a header line, then one record per line of eleven white-space separated
// fields: event (int, unused), MARS particle code (int), kinetic energy (GeV), weight,
// x y z (cm), direction (unit vector, 3 reals), time (s). Blank lines are ignored.
#pragma once
#include <cstdint>
#include <string>

#include "particles/particle.h"

// The designer reads at most this many records (lines after the header); coiltool reads all.
constexpr int32_t MAX_PARTICLE_LINES = 5000;
// No limit on the lines read.
constexpr int32_t ALL_PARTICLE_LINES = 0;
constexpr double GEV = 1.602176462e-10;  // J
constexpr double SPEED_OF_LIGHT = 299792458.0;  // m/s

// What a load found: whether the file opened, lines skipped as unreadable, and
// whether the line limit left lines unread.
struct ParticleFileReport {
    bool opened;
    int64_t lines_skipped;
    bool truncated;
};

// Reads the file at `path` (a backslash counts as a directory separator; pipes, FIFOs
// and /dev/stdin read like regular files) and returns its pi+ and pi- records as live
// particles, reporting progress through the message sink. max_lines > 0 reads at most
// that many record lines and says so when the file held more; 0 reads all.
// copies 0 reads the records once as they stand; copies n > 0 takes them n times, each
// copy with weight / n and turned about the z axis by its own random angle (negative
// counts as 0). A file that cannot be opened, or a directory, shows "CSV read of
// '<path>' failed, generating error box" and gives the all-zero set. Unrecognised
// particle codes warn (one message each) and are skipped, as are other species. A line
// that does not hold exactly eleven numbers, or holds a non-finite value or a negative
// energy, is skipped and counted, and the count is reported; the lines after it load
// intact.
// The path load_particle_file opens for `path`: every backslash a slash.
std::string particle_file_path(std::string path);

ParticleSet load_particle_file(const char* path, int32_t copies, int32_t max_lines = MAX_PARTICLE_LINES,
                               ParticleFileReport* report = nullptr);

// The coils' margin, peak |B_r| and stress (magnet/coil_signoff.h), computed in the
// background: a worker thread owned by the designer takes the design after each edit and
// publishes the figures when they are done (magnet/set_signoff.h: the coils shared out
// among as many threads as the pool has, at nice 10 below the frames; the grids' terms of
// the last design kept for the next). A frame never waits for it: it draws the latest
// finished figures, which may belong to a design a few edits old.
#pragma once
#include <cstdint>
#include <string>

#include "magnet/coil_signoff.h"
#include "magnet/conductor_file.h"
#include "model/block_coil.h"

// Reads a conductor file for the designer: the coil numbers are not checked against a
// coil count (the design changes; lines for coils that do not exist are ignored). False
// with *error ("PATH line N: reason") when it is refused.
bool read_designer_conductors(const char* path, ConductorFile* out, std::string* error);

// Starts the worker with these conductors (replacing any earlier ones and their figures).
void margin_start(const ConductorFile& conductors);
// Stops the worker and forgets the conductors and figures; no figures until started again.
void margin_stop();
// True when the worker runs (a conductor file was given or found).
bool margin_active();

// Hands the design to the worker when it differs from the last one handed over (coil
// shapes, current densities, repeat cell). Cheap when nothing changed; never blocks on
// the computation.
void margin_update(CoilSetView set);

// The latest finished figures of coil `index` of cell 0 and its conductor; false when
// there are none for that coil (no worker, not computed yet, or an index beyond the
// design they were computed for).
bool margin_figures(int64_t index, CoilSignoff* figures, Conductor* conductor);

// Waits until the worker has finished the last design handed over, or `seconds` pass;
// true when it has. For tests and start-up only: frames never call it.
bool margin_wait_idle(double seconds);

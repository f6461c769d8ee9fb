// The particle record and the particle collection: one contiguous block split into a
// live group (particles in play) followed by the particles taken out of play.
#pragma once
#include <cstdint>

// State codes of a particle. In this system every particle stays PARTICLE_ACTIVE.
enum ParticleState : int32_t {
    PARTICLE_FINISHED = -1,
    PARTICLE_ACTIVE = 0,
    PARTICLE_STOPPED = 1,
    PARTICLE_REIMPACT = 3,
    PARTICLE_WRONG_ENERGY = 4,
    PARTICLE_SCATTER_SLOW = 5,
    PARTICLE_SCATTER_FAST = 6,
    PARTICLE_DECAYED = 10,
};
// "Finished", "Active", ... for the named codes; null for every other code.
const char* particle_state_name(int32_t state);

// One particle, a plain value copied whole.
struct Particle {
    double x, y, z;           // position, m; z along the magnet axis
    double Vx, Vy, Vz;        // gamma times velocity, m/s (|V| = gamma beta c)
    double weight;            // statistical weight
    double proper_time;       // proper time elapsed, s
    double next_decay_time;   // proper time of the next decay check, s (1e20: never)
    double release_time;      // laboratory time at which the particle enters, s
    int32_t decay_countdown;  // decay checks still to come
    uint32_t id;              // particle number
    uint32_t seed;            // seed of the particle's own random stream
    uint32_t seq;             // position reached in that stream
    int32_t species;          // species index
    int32_t state;            // ParticleState
    int32_t reserved1;        // three fields this system does not interpret (0, -1, 0)
    int32_t reserved2;
    int32_t reserved3;
    void* attachment;         // optional owned data block, null here
};

// The collection. Copies share the storage; an all-zero set is a valid empty set.
struct ParticleSet {
    Particle* items;     // first record of the storage
    Particle* live_end;  // one past the last live record
    Particle* end;       // one past the last record of any kind
    int32_t capacity;    // records the storage holds
};

// A particle of `species` at rest at the origin: weight 1, next_decay_time 1e20, Active.
Particle particle_init(int32_t species);

// An empty set, capacity 0, with storage for one record already allocated.
ParticleSet particle_set_create();
// Adds a record at the end of the live group (the first out-of-play record, if any,
// moves to the end of the set) and returns its address, valid until the next add.
// The record is a copy of *source, or particle_init(species) when source is null.
// Grows the storage by max(10, 3 * total / 10) records when full.
Particle* particle_set_add(ParticleSet* set, int32_t species, const Particle* source);
// Enlarges the storage by `extra` records (negative counts as 0), keeping every record
// and the split between the groups.
void particle_set_grow(ParticleSet* set, int32_t extra);
// Frees the storage and leaves the all-zero set. Copies of the set become invalid.
void particle_set_release(ParticleSet* set);

int32_t particle_set_live_count(ParticleSet set);
int32_t particle_set_total_count(ParticleSet set);

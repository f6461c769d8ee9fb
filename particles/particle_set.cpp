#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "particles/particle.h"

const char* particle_state_name(int32_t state) {
    switch (state) {
        case PARTICLE_FINISHED: return "Finished";
        case PARTICLE_ACTIVE: return "Active";
        case PARTICLE_STOPPED: return "Stopped";
        case PARTICLE_REIMPACT: return "Reimpact";
        case PARTICLE_WRONG_ENERGY: return "WrongEnergy";
        case PARTICLE_SCATTER_SLOW: return "ScatterSlow";
        case PARTICLE_SCATTER_FAST: return "ScatterFast";
        case PARTICLE_DECAYED: return "Decayed";
        default: return nullptr;
    }
}

Particle particle_init(int32_t species) {
    Particle p;
    std::memset(&p, 0, sizeof p);
    p.weight = 1.0;
    p.next_decay_time = 1e20;
    p.species = species;
    p.state = PARTICLE_ACTIVE;
    p.reserved2 = -1;
    p.attachment = nullptr;
    return p;
}

namespace {
Particle* allocate_records(int64_t count) {
    // The storage always holds at least one record.
    if (count < 1) count = 1;
    void* block = std::malloc(size_t(count) * sizeof(Particle));
    if (!block) std::abort();
    return static_cast<Particle*>(block);
}
}  // namespace

ParticleSet particle_set_create() {
    Particle* storage = allocate_records(1);
    return ParticleSet{storage, storage, storage, 0};
}

int32_t particle_set_live_count(ParticleSet set) { return int32_t(set.live_end - set.items); }

int32_t particle_set_total_count(ParticleSet set) { return int32_t(set.end - set.items); }

void particle_set_grow(ParticleSet* set, int32_t extra) {
    if (extra < 0) extra = 0;
    int64_t capacity = int64_t(set->capacity) + extra;
    if (capacity > INT32_MAX) std::abort();  // more records than the counts can express
    int32_t live = particle_set_live_count(*set);
    int32_t total = particle_set_total_count(*set);
    Particle* storage = allocate_records(capacity);
    if (total > 0) std::memcpy(storage, set->items, size_t(total) * sizeof(Particle));
    std::free(set->items);
    set->items = storage;
    set->live_end = storage + live;
    set->end = storage + total;
    set->capacity = int32_t(capacity);
}

Particle* particle_set_add(ParticleSet* set, int32_t species, const Particle* source) {
    // Copied first: the source may lie in the storage that growing moves.
    Particle record = source ? *source : particle_init(species);
    int32_t total = particle_set_total_count(*set);
    if (int64_t(total) + 1 > set->capacity) {
        int64_t extra = (3 * int64_t(total)) / 10;
        if (extra < 10) extra = 10;
        if (extra > INT32_MAX) std::abort();
        particle_set_grow(set, int32_t(extra));
    }
    // The first out-of-play record (if any) moves to the end of the set to make room.
    if (set->end != set->live_end) *set->end = *set->live_end;
    Particle* slot = set->live_end;
    set->live_end++;
    set->end++;
    *slot = record;
    return slot;
}

void particle_set_release(ParticleSet* set) {
    std::free(set->items);
    *set = ParticleSet{nullptr, nullptr, nullptr, 0};
}

#include <gtest/gtest.h>

#include "particles/particle.h"

namespace {

Particle tagged(double weight) {
    Particle p = particle_init(0);
    p.weight = weight;
    return p;
}

}  // namespace

TEST(ParticleSet, InitialRecord) {
    Particle p = particle_init(7);
    EXPECT_EQ(p.species, 7);
    EXPECT_EQ(p.weight, 1.0);
    EXPECT_EQ(p.next_decay_time, 1e20);
    EXPECT_EQ(p.state, PARTICLE_ACTIVE);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.Vz, 0.0);
    EXPECT_EQ(p.proper_time, 0.0);
    EXPECT_EQ(p.release_time, 0.0);
    EXPECT_EQ(p.decay_countdown, 0);
    EXPECT_EQ(p.reserved1, 0);
    EXPECT_EQ(p.reserved2, -1);
    EXPECT_EQ(p.reserved3, 0);
    EXPECT_EQ(p.attachment, nullptr);
    EXPECT_STREQ(particle_state_name(PARTICLE_DECAYED), "Decayed");
    EXPECT_STREQ(particle_state_name(-1), "Finished");
    EXPECT_EQ(particle_state_name(2), nullptr);
}

TEST(ParticleSet, GrowthSteps) {
    ParticleSet set = particle_set_create();
    EXPECT_EQ(particle_set_live_count(set), 0);
    EXPECT_EQ(particle_set_total_count(set), 0);
    EXPECT_EQ(set.capacity, 0);
    // (records after the add, capacity expected): by 10 up to 37 records, then about 30 %.
    struct Row { int records, capacity; };
    const Row rows[] = {{1, 10}, {10, 10}, {11, 20}, {21, 30}, {31, 40}, {40, 40}, {41, 52}, {53, 67}};
    int added = 0;
    for (const Row& r : rows) {
        while (added < r.records) {
            Particle* p = particle_set_add(&set, 2, nullptr);
            p->weight = added++;
        }
        EXPECT_EQ(set.capacity, r.capacity) << r.records << " records";
    }
    ASSERT_EQ(particle_set_live_count(set), 53);
    for (int i = 0; i < 53; i++) EXPECT_EQ(set.items[i].weight, i);  // nothing lost in the moves
    particle_set_release(&set);
    EXPECT_EQ(set.items, nullptr);
}

TEST(ParticleSet, AllZeroSetTakesAdds) {
    ParticleSet set = {nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(particle_set_live_count(set), 0);
    Particle source = tagged(3.5);
    Particle* p = particle_set_add(&set, 99, &source);
    EXPECT_EQ(p->weight, 3.5);
    EXPECT_EQ(p->species, 0);  // from the source, the species argument unused
    EXPECT_EQ(set.capacity, 10);
    EXPECT_EQ(particle_set_live_count(set), 1);
    particle_set_release(&set);
}

TEST(ParticleSet, OutOfPlayGroupKeepsItsMembers) {
    // Live A, B; out of play C, D (made by moving live_end back, as taking records out
    // of play does); adding E gives live A, B, E and out of play D, C.
    ParticleSet set = particle_set_create();
    for (double w : {1.0, 2.0, 3.0, 4.0}) {
        Particle p = tagged(w);
        particle_set_add(&set, 0, &p);
    }
    set.live_end = set.items + 2;
    Particle e = tagged(5.0);
    particle_set_add(&set, 0, &e);
    ASSERT_EQ(particle_set_live_count(set), 3);
    ASSERT_EQ(particle_set_total_count(set), 5);
    const double expected[] = {1, 2, 5, 4, 3};
    for (int i = 0; i < 5; i++) EXPECT_EQ(set.items[i].weight, expected[i]) << i;
    particle_set_release(&set);
}

TEST(ParticleSet, SourceInsideTheMovingStorage) {
    // Adding a copy of a record of the set itself while the add must grow the storage.
    ParticleSet set = particle_set_create();
    for (int i = 0; i < 10; i++) particle_set_add(&set, 0, nullptr)->weight = i;
    ASSERT_EQ(set.capacity, 10);
    Particle* added = particle_set_add(&set, 0, &set.items[3]);
    EXPECT_EQ(added->weight, 3);
    EXPECT_EQ(set.capacity, 20);
    particle_set_release(&set);
}

TEST(ParticleSet, GrowKeepsTheSplit) {
    ParticleSet set = particle_set_create();
    for (int i = 0; i < 4; i++) particle_set_add(&set, 0, nullptr)->weight = i;
    set.live_end = set.items + 1;
    particle_set_grow(&set, 100);
    EXPECT_EQ(set.capacity, 110);
    EXPECT_EQ(particle_set_live_count(set), 1);
    EXPECT_EQ(particle_set_total_count(set), 4);
    EXPECT_EQ(set.items[3].weight, 3);
    particle_set_grow(&set, -5);  // negative counts as 0
    EXPECT_EQ(set.capacity, 110);
    particle_set_release(&set);
}

#include <gtest/gtest.h>

#include "util/dynarray.h"

namespace {

DynArray make(std::initializer_list<int> values) {
    DynArray a = dynarray_create(sizeof(int));
    for (int v : values) dynarray_append(&a, &v);
    return a;
}

std::vector<int> contents(const DynArray& a) {
    auto v = dynarray_view<int>(a);
    return std::vector<int>(v.begin(), v.end());
}

}  // namespace

TEST(DynArray, GrowthRunsOneTwoThreeThenAQuarterMore) {
    DynArray a = dynarray_create(sizeof(int));
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.capacity, 1u);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(dynarray_append(&a, &i), uint32_t(i));
        capacities.push_back(a.capacity);
    }
    // (count + 1) / 0.8 truncated: 2/0.8=2, 3/0.8=3, 4/0.8=5, 6/0.8=7, 8/0.8=10
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 3, 5, 5, 7, 7, 10}));
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    dynarray_release(a);
}

TEST(DynArray, AliasFollowsEveryMoveAndIsClearedOnRelease) {
    DynArray a = dynarray_create(sizeof(int));
    int* owner = nullptr;
    EXPECT_EQ(dynarray_bind(&a, &owner), nullptr);
    EXPECT_EQ(owner, a.data);
    for (int i = 0; i < 50; i++) {
        dynarray_append(&a, &i);
        ASSERT_EQ(owner, a.data);
    }
    EXPECT_EQ(owner[49], 49);
    for (int i = 0; i < 45; i++) {
        dynarray_remove_at(&a, 0);
        ASSERT_EQ(owner, a.data);
    }
    dynarray_release(a);
    EXPECT_EQ(owner, nullptr);
}

TEST(DynArray, RemovalMovesTheLastElementIntoTheGap) {
    struct Case { std::vector<int> start; uint32_t index; std::vector<int> expected; };
    const Case cases[] = {
        {{10, 20, 30}, 0, {30, 20}},      // first: last element takes its place
        {{10, 20, 30}, 2, {10, 20}},      // last index: the others stay
        {{10, 20, 30}, 3, {10, 20, 30}},  // index == count: nothing
        {{10, 20, 30}, 99, {10, 20, 30}},
        {{}, 0, {}},                      // empty array
    };
    for (const Case& c : cases) {
        DynArray a = dynarray_create(sizeof(int));
        for (int v : c.start) dynarray_append(&a, &v);
        dynarray_remove_at(&a, c.index);
        EXPECT_EQ(contents(a), c.expected) << "index " << c.index;
        dynarray_release(a);
    }
}

TEST(DynArray, FindReturnsTheHighestMatchAndRemoveTakesOnlyIt) {
    DynArray a = make({7, 8, 7});
    int key = 7, absent = 9;
    EXPECT_EQ(dynarray_find(&a, &key), 2);
    EXPECT_EQ(dynarray_find(&a, &absent), -1);
    dynarray_remove(&a, &key);
    EXPECT_EQ(contents(a), (std::vector<int>{7, 8}));
    dynarray_remove(&a, &absent);
    EXPECT_EQ(contents(a), (std::vector<int>{7, 8}));
    dynarray_release(a);
}

TEST(DynArray, ShrinksBelowSixtyPercentButNeverBelowMinimum) {
    DynArray a = dynarray_create(sizeof(int));
    for (int i = 0; i < 10; i++) dynarray_append(&a, &i);
    ASSERT_EQ(a.capacity, 10u);
    dynarray_remove_at(&a, 9);  // 9/10 full: stays
    dynarray_remove_at(&a, 8);
    dynarray_remove_at(&a, 7);
    dynarray_remove_at(&a, 6);  // 6/10 is not below 60 %
    EXPECT_EQ(a.capacity, 10u);
    dynarray_remove_at(&a, 5);  // 5/10 < 60 %: 5 / 0.8 = 6
    EXPECT_EQ(a.capacity, 6u);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 3, 4}));
    while (a.count) dynarray_remove_at(&a, 0);
    EXPECT_EQ(a.capacity, 1u);
    dynarray_release(a);

    DynArray one = make({1});
    dynarray_remove_at(&one, 0);
    EXPECT_EQ(one.capacity, 1u);
    EXPECT_EQ(one.count, 0u);
    dynarray_release(one);
}

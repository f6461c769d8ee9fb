// 1 / k and 1 / (k (k + 1)) for the multipole tree's series (field/multipole_tree.h):
// its Legendre recurrences multiply by these instead of dividing, in the one-point sums
// and in the sums over many points alike, so that both give the same bits.
#pragma once
#include "field/multipole_tree.h"

struct MultipoleInverses {
    double one[MULTIPOLE_TREE_ORDER + 3];   // one[k] = 1 / k, k >= 1
    double pair[MULTIPOLE_TREE_ORDER + 2];  // pair[k] = 1 / (k (k + 1)), k >= 1
};

inline const MultipoleInverses& multipole_inverses() {
    static const MultipoleInverses t = [] {
        MultipoleInverses v{};
        for (int k = 1; k < MULTIPOLE_TREE_ORDER + 3; ++k) v.one[k] = 1.0 / k;
        for (int k = 1; k < MULTIPOLE_TREE_ORDER + 2; ++k) v.pair[k] = 1.0 / (double(k) * (k + 1));
        return v;
    }();
    return t;
}

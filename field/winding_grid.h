// A tensor grid of points over a winding's cross-section and the field of a set there:
// what the peak searches and the stress through the winding sample before they refine.
#pragma once
#include <vector>

// Every z of `z` with every r of `r` (m), z-major: point k = i * r.size() + j.
struct WindingGrid {
    std::vector<double> z, r;
};

// Bz and Br (T) of a set at the points of `grid`, z-major as the grid.
struct WindingGridField {
    WindingGrid grid;
    std::vector<double> bz, br;
};

// Engineering figures of one coil, as the statistics panel shows them.
#pragma once
#include "model/block_coil.h"

constexpr double PI = 3.141592653589793;
constexpr double RHO_COPPER = 1.7e-8;          // resistivity of copper, ohm m
constexpr double MU0 = 1.2566370614359173e-06; // T m/A

struct CoilStats {
    double volume;       // conductor volume, m^3
    double power;        // resistive power in copper at current density J, W
    double b_infty;      // field of the infinitely long solenoid of this winding, T
    double hoop_stress;  // magnetic pressure at b_infty times mean radius / thickness, Pa
};

CoilStats coil_stats(const BlockCoil& coil);

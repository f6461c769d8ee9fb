// particlegen: writes the example particle data file, examples/data/E=10.GeV.txt, in the
// format of a target simulation's scoring output (one particle per line, eleven fields).
//
//   particlegen OUTPUT [EVENTS]      (default 1050 events, about 4000 records)
//
// The physics it models, simply and inclusively (no correlation within an event):
//
// * Beam: protons of 10 GeV kinetic energy moving along +z, Gaussian spot of
//   sigma 3 mm (cut at 95 % of the target radius), arriving at z = 0 at time 0.
// * Target: a cylinder on the axis, radius 1 cm, from z = 0 to z = 20 cm, of nuclear
//   interaction length 15 cm. Every simulated proton is forced to interact (depth drawn
//   from the exponential law truncated to the target), so every record carries the
//   interaction probability 1 - exp(-20/15) = 0.736 as a factor of its weight.
// * Secondaries per interaction, Poisson numbers with means: pi+ 1.5, pi- 1.3,
//   p 0.40, n 0.40, K+ 0.10, K- 0.04. Each species is drawn with a transverse momentum
//   density pT/p0^2 exp(-pT/p0) (p0 = 0.17 GeV/c for pions, 0.22 for kaons, 0.25 for
//   nucleons) and a Gaussian rapidity distribution (centre, width): pi+ (1.2, 1.0),
//   pi- (1.1, 1.0), kaons (1.3, 0.8), nucleons half slow target fragments (0.4, 0.5) and
//   half leading particles (2.2, 0.7). The beam rapidity is 3.15, the centre-of-mass
//   rapidity of a nucleon-nucleon collision 1.57. Kinetic energies outside
//   10 MeV .. 10 GeV are drawn again.
// * Importance sampling: pT is drawn from the same law with p0 raised by 30 %, and the
//   record's weight is multiplied by the ratio of the true to the sampled density, so
//   weights vary around the interaction probability and the weighted sums stay unbiased.
// * Muons: each charged pion decays inside the target with probability 0.02 (about its
//   flight path over its decay length for GeV pions); the muon keeps the pion's
//   direction and takes a fraction of its momentum drawn uniformly from 0.58 .. 1.0 (the
//   range of a relativistic two-body decay), and replaces the pion.
// * Transport: every particle flies in a straight line from the interaction point to the
//   target surface (no scattering, absorption or energy loss) and is scored where it
//   leaves: on the side surface (radius 1 cm, written 1.000001 cm so that rounding never
//   puts it inside) or on an end face (z = 0 or 20 cm), with its direction pointing out
//   of the target. Time = depth / (beta_beam c) + path / (beta c).
//
// Output fields per line: event number, MARS particle code (pi+ 3, pi- 4, p 1, n 2,
// K+ 5, K- 6, mu+ 7, mu- 8), kinetic energy (GeV), weight, x y z (cm), direction
// cosines, time (s). The random stream is a fixed-seed mt19937_64 with its own uniform
// and normal transforms, so the file is the same on every platform and run.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double C = 299792458.0;
constexpr double PI = 3.141592653589793;
constexpr double BEAM_KINETIC = 10.0;  // GeV
constexpr double PROTON_MASS = 0.938272;
constexpr double TARGET_RADIUS = 1.0;   // cm
constexpr double TARGET_LENGTH = 20.0;  // cm
constexpr double INTERACTION_LENGTH = 15.0;  // cm
constexpr double BEAM_SIGMA = 0.3;  // cm
constexpr double BIAS = 1.3;        // sampled p0 / true p0
constexpr double DECAY_PROBABILITY = 0.02;

std::mt19937_64 engine(20061206);

double uniform() { return double(engine() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
double uniform_open() {
    double u;
    do u = uniform();
    while (u <= 0);
    return u;
}
double normal() { return std::sqrt(-2 * std::log(uniform_open())) * std::cos(2 * PI * uniform()); }
int poisson(double mean) {
    double limit = std::exp(-mean), product = uniform_open();
    int n = 0;
    while (product > limit) {
        product *= uniform_open();
        n++;
    }
    return n;
}
// pT from pT/p^2 exp(-pT/p): the sum of two exponentials of mean p.
double gamma2(double p) { return -p * std::log(uniform_open() * uniform_open()); }

struct Species {
    int mars;
    double mass;  // GeV
    double multiplicity;
    double p0;          // GeV/c
    double y_centre, y_width;
    double y_centre2, y_width2;  // second rapidity component (nucleons), used half the time
    int decays_to;               // MARS code of the decay muon, 0 when it does not decay
};

const Species SPECIES[] = {
    {3, 0.13957, 1.5, 0.17, 1.2, 1.0, 0, 0, 7},
    {4, 0.13957, 1.3, 0.17, 1.1, 1.0, 0, 0, 8},
    {1, 0.938272, 0.40, 0.25, 0.4, 0.5, 2.2, 0.7, 0},
    {2, 0.939565, 0.40, 0.25, 0.4, 0.5, 2.2, 0.7, 0},
    {5, 0.493677, 0.10, 0.22, 1.3, 0.8, 0, 0, 0},
    {6, 0.493677, 0.04, 0.22, 1.3, 0.8, 0, 0, 0},
};
constexpr double MUON_MASS = 0.105658;

struct Record {
    int event, mars;
    double kinetic, weight, x, y, z, dx, dy, dz, t;
};

// Distance along (dx, dy, dz) from a point inside the target to its surface, and
// whether the exit is through the side.
double exit_distance(double x, double y, double z, double dx, double dy, double dz, bool* side) {
    double s = INFINITY;
    *side = false;
    double a = dx * dx + dy * dy;
    if (a > 0) {
        double b = x * dx + y * dy, c = x * x + y * y - TARGET_RADIUS * TARGET_RADIUS;
        double disc = b * b - a * c;
        double s_side = (-b + std::sqrt(disc > 0 ? disc : 0)) / a;
        if (s_side < s) s = s_side, *side = true;
    }
    if (dz > 0 && (TARGET_LENGTH - z) / dz < s) s = (TARGET_LENGTH - z) / dz, *side = false;
    if (dz < 0 && -z / dz < s) s = -z / dz, *side = false;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: particlegen OUTPUT [EVENTS]\n");
        return 2;
    }
    long events = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 1050;
    if (events < 1 || events > 1000000) {
        std::fprintf(stderr, "particlegen: EVENTS must be 1 .. 1000000\n");
        return 2;
    }
    const double p_int = 1 - std::exp(-TARGET_LENGTH / INTERACTION_LENGTH);
    const double beam_gamma = 1 + BEAM_KINETIC / PROTON_MASS;
    const double beam_beta = std::sqrt(1 - 1 / (beam_gamma * beam_gamma));

    std::vector<Record> records;
    for (long event = 1; event <= events; event++) {
        // Interaction point: beam spot inside the target, forced depth.
        double x0, y0;
        do {
            x0 = BEAM_SIGMA * normal();
            y0 = BEAM_SIGMA * normal();
        } while (x0 * x0 + y0 * y0 >= 0.9 * TARGET_RADIUS * TARGET_RADIUS);
        double z0 = -INTERACTION_LENGTH * std::log(1 - uniform() * p_int);
        double t0 = z0 * 0.01 / (beam_beta * C);

        for (const Species& sp : SPECIES) {
            int count = poisson(sp.multiplicity);
            for (int i = 0; i < count; i++) {
                double pT, rapidity, mT, kinetic, weight;
                do {
                    pT = gamma2(sp.p0 * BIAS);
                    bool second = sp.y_width2 > 0 && uniform() < 0.5;
                    rapidity = second ? sp.y_centre2 + sp.y_width2 * normal() : sp.y_centre + sp.y_width * normal();
                    mT = std::sqrt(pT * pT + sp.mass * sp.mass);
                    kinetic = mT * std::cosh(rapidity) - sp.mass;
                } while (kinetic < 0.01 || kinetic > BEAM_KINETIC);
                // True density over sampled density of pT (both pT/p^2 exp(-pT/p)).
                weight = p_int * BIAS * BIAS * std::exp(-pT / sp.p0 + pT / (sp.p0 * BIAS));
                double phi = 2 * PI * uniform();
                double pz = mT * std::sinh(rapidity);
                double p = std::sqrt(pT * pT + pz * pz);
                double dx = pT * std::cos(phi) / p, dy = pT * std::sin(phi) / p, dz = pz / p;
                int mars = sp.mars;
                double mass = sp.mass;
                if (sp.decays_to && uniform() < DECAY_PROBABILITY) {
                    double pm = p * (0.58 + 0.42 * uniform());
                    mars = sp.decays_to;
                    mass = MUON_MASS;
                    kinetic = std::sqrt(pm * pm + mass * mass) - mass;
                    p = pm;
                }
                bool side;
                double s = exit_distance(x0, y0, z0, dx, dy, dz, &side);
                double x = x0 + s * dx, y = y0 + s * dy, z = z0 + s * dz;
                if (side) {
                    double scale = TARGET_RADIUS * 1.000001 / std::sqrt(x * x + y * y);
                    x *= scale, y *= scale;
                } else {
                    z = dz > 0 ? TARGET_LENGTH : 0.0;
                }
                double energy = kinetic + mass;
                double beta = p / energy;
                double t = t0 + s * 0.01 / (beta * C);
                records.push_back({int(event), mars, kinetic, weight, x, y, z, dx, dy, dz, t});
            }
        }
    }

    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "# event  MARS  Ekin[GeV]  weight  x[cm]  y[cm]  z[cm]  dcx  dcy  dcz  t[s]  "
                      "(10 GeV p on a 20 cm x 1 cm target, particles leaving its surface)\n");
    for (const Record& r : records)
        std::fprintf(out, "%6d %3d %.6e %.6e %15.8e %15.8e %15.8e %15.8e %15.8e %15.8e %.6e\n", r.event, r.mars,
                     r.kinetic, r.weight, r.x, r.y, r.z, r.dx, r.dy, r.dz, r.t);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(stderr, "particlegen: %zu records from %ld events written to %s\n", records.size(), events, argv[1]);
    return 0;
}

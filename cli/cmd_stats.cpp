// coiltool stats: the statistics panel's figures for every coil of a coil file.
#include <cstdio>

#include "cli/coiltool.h"
#include "model/coil_stats.h"

int cmd_stats(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) return usage_error("stats needs exactly one coil file");
    ToolCoils set;
    if (!load_coils_for_tool(args[0], &set)) return EXIT_USAGE;
    std::printf("coil\tj (A/mm^2)\tV (m^3)\tP_Cu (W)\tB_infty (T)\thoop stress (MPa)\n");
    int index = 0;
    for (const BlockCoil& c : set.coils) {
        CoilStats s = coil_stats(c);
        std::printf("%d\t%.10g\t%.10g\t%.10g\t%.10g\t%.10g\n", index++, c.J / 1e6, s.volume, s.power, s.b_infty,
                    s.hoop_stress / 1e6);
    }
    return 0;
}

// coiltool field: the on-axis field of a coil file, sampled along the axis.
#include <cstdio>

#include "cli/coiltool.h"
#include "field/onaxis_field.h"

int cmd_field(const std::vector<std::string>& args) {
    AxisRange range;
    std::string path;
    for (size_t i = 0; i < args.size(); i++) {
        int r = parse_axis_option(args, &i, &range);
        if (r < 0) return EXIT_USAGE;
        if (r > 0) continue;
        if (!path.empty() || args[i].rfind("--", 0) == 0) return usage_error(("unexpected argument: " + args[i]).c_str());
        path = args[i];
    }
    if (path.empty()) return usage_error("field needs a coil file");
    if (!load_coils_for_tool(path)) return EXIT_USAGE;

    // The repeated structure, expanded as the designer does each frame.
    expand_repeat_cell();
    for (long s = 0; s < range.samples; s++) {
        double z = range.samples == 1 ? range.z0 : range.z0 + (range.z1 - range.z0) * double(s) / double(range.samples - 1);
        std::printf("%.10g\t%.10g\n", z, coil_set_field(z));
    }
    restore_repeat_cell();
    return 0;
}

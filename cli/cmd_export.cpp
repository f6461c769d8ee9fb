// coiltool export g4beamline: the coils as a G4beamline input-file fragment (coil,
// solenoid and place commands), or a field map of them with a fragment that reads it.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/coiltool.h"
#include "cli/field_grid.h"
#include "field/onaxis_field.h"

int write_field_map(const ToolCoils& set, const std::string& source, const GridLayout& layout, const std::string& format,
                    const std::string& out);

namespace {

// The coils of the repeated structure as coil / solenoid / place commands: lengths in mm,
// current density in A/mm^2, each solenoid placed at its coil's centre.
bool write_coil_deck(FILE* f, const ToolCoils& set) {
    DynArray expanded = expand_repeated(set.view());
    auto coils = dynarray_view<BlockCoil>(expanded);
    const size_t per_cell = set.coils.size();
    char text[512];
    std::map<std::string, std::string> shapes;  // printed cross-section -> coil name
    std::string body, off;
    for (size_t k = 0; k < coils.size(); k++) {
        const BlockCoil& c = coils[k];
        // expand_repeated lists each cell's coils last to first.
        const size_t cell = per_cell ? k / per_cell : 0;
        const size_t index = per_cell == 0 || cell_count(set.cell) == 1 ? k : per_cell - 1 - k % per_cell;
        const std::string name = "sol_" + std::to_string(cell) + "_" + std::to_string(index);
        if (c.J == 0) {
            off += " " + name;
            continue;
        }
        std::snprintf(text, sizeof text, "innerRadius=%.15g outerRadius=%.15g length=%.15g", c.R_in * 1e3, c.R_out * 1e3,
                      (c.Z_right - c.Z_left) * 1e3);
        auto it = shapes.find(text);
        if (it == shapes.end()) {
            std::string coil = "coil_" + std::to_string(shapes.size());
            it = shapes.emplace(text, coil).first;
            if (std::fprintf(f, "coil %s %s\n", coil.c_str(), text) < 0) return dynarray_release(expanded), false;
        }
        std::snprintf(text, sizeof text, "solenoid %s coilName=%s current=%.15g\nplace %s z=%.15g\n", name.c_str(),
                      it->second.c_str(), c.J * 1e-6, name.c_str(), 0.5 * (c.Z_left + c.Z_right) * 1e3);
        body += text;
    }
    dynarray_release(expanded);
    if (std::fputs(body.c_str(), f) < 0) return false;
    if (!off.empty() && std::fprintf(f, "# switched off (J = 0), left out:%s\n", off.c_str()) < 0) return false;
    return true;
}

}  // namespace

int cmd_export(const std::vector<std::string>& args) {
    if (args.empty() || args[0] != "g4beamline") return usage_error("export needs a target: export g4beamline COILS");
    GridLayout layout;
    bool have_z = false, have_r = false;
    std::string path, out, map;
    for (size_t i = 1; i < args.size(); i++) {
        int g = parse_grid_option(args, &i, &layout, &have_z, &have_r);
        if (g < 0) return EXIT_USAGE;
        if (g > 0) continue;
        if (args[i] == "--map" || args[i] == "-o") {
            if (i + 1 >= args.size()) return usage_error((args[i] + " needs a value").c_str());
            (args[i] == "-o" ? out : map) = args[i + 1];
            i++;
            continue;
        }
        if (!path.empty() || (args[i].rfind("-", 0) == 0 && args[i] != "-"))
            return usage_error(("unexpected argument: " + args[i]).c_str());
        path = args[i];
    }
    if (path.empty()) return usage_error("export g4beamline needs a coil file");
    if (map.empty() && (have_z || have_r)) return usage_error("--z and --r go with --map");
    if (!map.empty()) {
        if (map == "-") return usage_error("--map needs a file name");
        if (!have_z || !have_r) return usage_error("--map needs --z Z0:Z1:DZ and --r R1:DR");
        if (map.find_first_of(" \t\n\"") != std::string::npos)
            return usage_error("--map file name must not contain blanks or quotes");
        std::string why;
        if (!check_grid_size(layout, &why)) return usage_error(why.c_str());
    }
    ToolCoils set;
    if (!load_coils_for_tool(path, &set)) return EXIT_USAGE;
    if (!map.empty()) {
        int status = write_field_map(set, path, layout, "g4beamline", map);
        if (status != 0) return status;
    }
    bool ok = write_output_file(out, [&](FILE* f) {
        if (std::fprintf(f, "# G4beamline fragment written by coiltool export from %s\n", path.c_str()) < 0) return false;
        if (!map.empty())
            return std::fprintf(f,
                                "# the exact field of the coils as a cylinder field map (positions mm, fields T)\n"
                                "fieldmap coilmap file=%s\nplace coilmap z=0\n",
                                map.c_str()) >= 0;
        if (std::fprintf(f, "# lengths and positions in mm, current densities in A/mm^2; solenoids placed at their centres\n") < 0)
            return false;
        return write_coil_deck(f, set);
    });
    return ok ? 0 : 1;
}

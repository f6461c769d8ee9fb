#include "model/goal_curve.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/input_file.h"
#include "util/read_line.h"

GoalCurve read_goal_curve(const char* path) {
    GoalCurve goal = dynarray_create(sizeof(GoalPoint));
    FILE* file = open_input_file(path, nullptr);
    if (!file) return goal;
    std::free(read_line(file));  // header
    while (char* line = read_line(file)) {
        GoalPoint point;
        // A non-finite pair would poison every interpolation and optimiser step that
        // touches it, so it is skipped like an unreadable line.
        if (std::sscanf(line, "%lg %lg", &point.z, &point.B) == 2 && std::isfinite(point.z) &&
            std::isfinite(point.B))
            dynarray_append(&goal, &point);
        std::free(line);
    }
    std::fclose(file);
    return goal;
}

double goal_at(GoalCurve goal, double z) {
    const GoalPoint* p = static_cast<const GoalPoint*>(goal.data);
    for (int64_t a = int64_t(goal.count) - 2; a >= 0; --a) {
        double za = p[a].z, zb = p[a + 1].z;
        if (za <= z && z <= zb) {
            // Two points at the same z (a step in the goal): the later point holds.
            if (zb == za) return p[a + 1].B;
            return ((z - za) * p[a + 1].B + (zb - z) * p[a].B) / (zb - za);
        }
    }
    return GOAL_NONE;
}

void goal_curve_release(GoalCurve goal) { dynarray_release(goal); }

// Sections: state; start-up; the coil file keys; the two coil passes; the frame; main.
#include "designer/main_loop.h"

#include <cstdio>
#include <string>

#include "designer/coil_display.h"
#include "designer/coil_editing.h"
#include "designer/coil_set.h"
#include "designer/command_line.h"
#include "designer/edit_tracking.h"
#include "designer/field_plot.h"
#include "designer/graph.h"
#include "designer/help.h"
#include "designer/margin_display.h"
#include "designer/margin_worker.h"
#include "designer/view.h"
#include "designer/yield_run.h"
#include "field/chebapprox.h"
#include "designer/frame_field.h"
#include "designer/console.h"
#include "field/onaxis_field.h"
#include "field/optimiser.h"
#include "particles/mass_table.h"
#include "particles/particle_file.h"
#include "designer/notice.h"
#include "designer/optimise_ahead.h"
#include "designer/pion_overlay.h"
#include "designer/repeat_key.h"
#include "util/heap_reuse.h"
#include "util/messages.h"
#include "shell/blend.h"
#include "shell/clock.h"
#include "shell/draw2d.h"
#include "shell/input.h"
#include "shell/screenshot.h"
#include "shell/window.h"
#include "text/builtin_fonts.h"
#include "text/font.h"
#include "text/draw_text.h"
#include "model/goal_curve.h"
#include "util/messages.h"

// ---- State ----

GoalCurve goal_curve = {};
DesignerFiles designer_files = {};

namespace {

ParticleSet pion_set = {};
PionSums pion_sums = {};

ParticleFileReport pion_file_report = {};
// Set when a quit found unsaved edits it could not keep: the next Q or Escape pressed
// (or quit message) quits without them.
bool quit_without_saving_armed = false;

// ---- The coil file keys ----

// A load is an edit like any other (Ctrl+Z brings the design before it back).
void coil_file_keys() {
    if (!key_held(VK_CONTROL)) return;
    const char* file = designer_files.coils.c_str();
    if (key_pressed('L')) {
        // A file that cannot be read leaves the design as it is.
        std::string reason;
        if (load_coil_file(file, &reason))
            mark_design_saved();
        else
            show_notice(std::string("Could not load ") + file + ": " + reason + "; the design is unchanged");
    }
    if (key_pressed('S')) {
        std::string reason;
        if (save_coil_file(file, &reason))
            mark_design_saved();
        else
            show_notice(std::string("Could not save ") + file + ": " + reason);
    }
}

void zoom_and_pan() {
    if (key_held(VK_ADD) || key_held(VK_PRIOR)) px_per_m *= 1.02;
    if (mouse_buttons & MOUSE_WHEEL_FORWARD) px_per_m *= 1.1;
    if (key_held(VK_SUBTRACT) || key_held(VK_NEXT)) px_per_m /= 1.02;
    if (mouse_buttons & MOUSE_WHEEL_BACK) px_per_m /= 1.1;
    if (key_held(VK_LEFT)) z_centre -= 0.01 * screen_width / px_per_m;
    if (key_held(VK_RIGHT)) z_centre += 0.01 * screen_width / px_per_m;
}

// ---- The two coil passes ----

// The coils are gathered into batches and drawn at the end of the pass.
CoilBatches coil_batches;

void first_coil_pass() {
    begin_hover();
    coil_batches_begin(&coil_batches);
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i) {
        for (int s = -1; s <= 1; s += 2) {
            const BlockCoil& c = coils()[i];
            CoilRect r = coil_rect(c, s);
            batch_coil(&coil_batches, c, r);
            pick(int32_t(i), r);
        }
    }
    draw_coil_batches(coil_batches);
    // The margin bands go over the coils' fills.
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i)
        for (int s = -1; s <= 1; s += 2) draw_margin_band(i, coil_rect(coils()[i], s));
}

void second_coil_pass() {
    for (int64_t i = int64_t(coil_set.count) - 1; i >= 0; --i) {
        if (uint64_t(i) >= coil_set.count) continue;
        for (int s = -1; s <= 1; s += 2) {
            // Both drawings use the rectangle of the coil as it stood before this pass's drag.
            CoilRect r = coil_rect(coils()[i], s);
            if (i == drag_target) drag_coil(int32_t(i));
            if (i == hover_coil) {
                draw_hover(coils()[i], hover_handle, r);
                if (s == -1) {
                    draw_hover_label(coils()[i], hover_handle, r);
                    set_font("normal");
                }
            }
        }
        if (i == hover_coil) coil_commands(int32_t(i));
    }
}

// P with no pions to show says why instead of doing nothing visible.
void pions_missing_notice() {
    if (!key_pressed('P') || particle_set_live_count(pion_set) > 0) return;
    const std::string path = particle_file_path(designer_files.particles);
    if (!pion_file_report.opened)
        show_notice("P: no pions to show: the particle file " + path + " could not be read");
    else
        show_notice("P: no pions to show: the particle file " + path + " holds no readable pions");
}

// The conductors named with --conductors, or conductors.txt beside the coil file: the
// margin worker runs when there are any. A found file that is refused is said on the
// console (a named one was checked before the window opened).
void start_margin_worker() {
    std::string path = designer_files.conductors;
    if (path.empty()) {
        std::string coils = designer_files.coils;
        size_t slash = coils.find_last_of('/');
        path = (slash == std::string::npos ? std::string() : coils.substr(0, slash + 1)) + "conductors.txt";
        if (FILE* probe = std::fopen(path.c_str(), "rb")) std::fclose(probe);
        else path.clear();
    }
    margin_stop();
    if (path.empty()) return;
    ConductorFile conductors;
    std::string error;
    if (read_designer_conductors(path.c_str(), &conductors, &error)) margin_start(conductors);
    else messagef(MESSAGE_WARNING, "No margin shown: %s", error.c_str());
}

}  // namespace

// ---- Start-up ----

void designer_startup() {
    // Frames reuse their large buffers rather than faulting them in again every frame.
    keep_freed_memory_for_reuse();
    // The fonts live as long as the window; a second start-up in the same window keeps them.
    static bool fonts_registered = false;
    if (!fonts_registered) load_builtin_fonts();
    fonts_registered = true;
    coil_set_init();
    // A fresh start shows no notice of the session before it.
    clear_notice();
    // The loaders' messages (skipped lines, refused files) go to the console from the start.
    message_set_sink(console_message);
    std::string reason;
    if (designer_files.load_coils_at_start && !load_coil_file(designer_files.coils.c_str(), &reason))
        std::fprintf(stderr, "Could not read the coil file %s (%s): the design starts with the default coil\n",
                     designer_files.coils.c_str(), reason.c_str());
    goal_curve_release(goal_curve);
    goal_curve = read_goal_curve(designer_files.goal.c_str());
    if (goal_curve.count > MAX_DESIGNER_GOAL_POINTS) {
        messagef(MESSAGE_INFO, "The goal file %s holds %llu points, more than the designer's bound of %llu: no goal is used",
                 designer_files.goal.c_str(), (unsigned long long)goal_curve.count,
                 (unsigned long long)MAX_DESIGNER_GOAL_POINTS);
        goal_curve_release(goal_curve);
        goal_curve = dynarray_create(sizeof(GoalPoint));
    }
    view_init();
    drag_target = drag_handle = hover_coil = hover_handle = -1;
    build_mass_table();
    particle_set_release(&pion_set);
    message_set_sink(console_message);
    // Messages name the path opened (backslashes are directory separators).
    pion_set = load_particle_file(particle_file_path(designer_files.particles).c_str(), 0, MAX_PARTICLE_LINES,
                                  &pion_file_report);
    pion_sums = {};
    quit_without_saving_armed = false;
    field_plot_reset();
    optimise_ahead_cancel();
    edit_tracking_reset();
    start_margin_worker();
}

// ---- The frame ----

void designer_frame_body() {
    release_drag();
    yield_run_frame(pion_set);
    undo_redo_keys();
    coil_file_keys();
    zoom_and_pan();
    first_coil_pass();
    second_coil_pass();
    place_new_coil();
    repeat_key();
    // Placing, duplicating and R can grow the repeated structure: keep it within bounds.
    repeats = bounded_cell({repeats, z_repeat}, coil_set.count).count;
    const bool stepping = key_held(VK_SPACE);
    if (stepping)
        optimise_ahead_step(coils(), {repeats, z_repeat}, goal_curve, view_z_lo(), view_z_hi(),
                            key_held(VK_SHIFT) ? 0.1 : 1.0);
    else
        optimise_ahead_cancel();

    margin_update(base_coils());
    uint32_t base_count = coil_set.count;
    bool expanded = repeats > 1;
    if (expanded) {
        expand_repeat_cell();
        draw_repeat_cell(base_count);
    }
    // The approximation serves the graph's samples, the field plot and the pions.
    build_frame_field_approx(view_z_lo(), view_z_hi());
    if (key_pressed('A')) show_graph = !show_graph;
    if (show_graph) draw_on_axis_graph(goal_curve);

    if (key_pressed('F')) show_field_plot = !show_field_plot;
    if (show_field_plot) draw_field_plot(current_coils());
    pions_missing_notice();
    pion_overlay(&pion_mode, pion_set, &pion_sums, frame_field_approx, current_coils(), z_centre, px_per_m);
    release_frame_field_approx();
    if (expanded) restore_repeat_cell();
    // Space held now is likely held in the next frame too: its step is begun here, once
    // this frame's own work on both cores is done, and computed while the rest is drawn.
    if (stepping) optimise_ahead_begin({coils(), {repeats, z_repeat}}, goal_curve, view_z_lo(), view_z_hi());

    if (key_pressed(VK_F1)) show_help = !show_help;
    if (show_help) draw_help((2 * screen_width) / 3, 0, 0x00ccff);
    draw_notice();
    draw_yield_run_status();
    if (key_pressed('I')) invert_colours = !invert_colours;
    if (invert_colours) {
        blend_begin_invert();
        fill_rect(0, 0, screen_width, screen_height, 0xffffff);
        blend_end();
    }
    if (key_pressed('S') && !key_held(VK_CONTROL)) {
        // A failed screenshot is shown like a failed save (take_screenshot has written
        // it to standard error).
        std::string reason;
        if (!take_screenshot(&reason)) show_notice("Could not save the screenshot: " + reason);
    }

    draw_pointer(1.0f);
    end_frame(0);
    commit_finished_edit();
    show_unsaved_in_title();
}

bool designer_frame() {
    designer_frame_body();
    const bool message = poll_events() != 0;
    if (quit_without_saving_armed) {
        // Only a fresh press (or the quit message) quits now: the Q still held from the
        // refused quit does not.
        if (message || key_pressed('Q') || key_pressed(VK_ESCAPE)) {
            quit_without_saving_armed = false;
            return true;
        }
        if (design_unsaved()) return false;
        quit_without_saving_armed = false;  // saved meanwhile: back to the plain rule
    }
    if (!message && !key_held('Q') && !key_held(VK_ESCAPE)) return false;
    std::string failure;
    keep_unsaved_work(&failure);
    if (failure.empty()) return true;
    show_notice(failure + ". Press Q again to quit without saving, or Ctrl+S to save first.");
    quit_without_saving_armed = true;
    return false;
}

// ---- Main ----

int designer_main(int argc, const char* const* argv) {
    DesignerCommandLine line;
    std::string error;
    if (!parse_designer_command_line(argc, argv, &line, &error)) {
        std::fprintf(stderr, "coil-designer: %s\nTry 'coil-designer --help'.\n", error.c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(DESIGNER_USAGE, stdout);
        return 0;
    }
    if (!enter_workdir_and_check_files(line, &error)) {
        std::fprintf(stderr, "coil-designer: %s\n", error.c_str());
        return 2;
    }
    designer_files = line.files;
    GRAPHICS(0, 0, WINDOW_TITLE);
    designer_startup();
    install_work_keepers();
    loop_start();
    while (!designer_frame()) {
    }
    margin_stop();
    return 0;
}

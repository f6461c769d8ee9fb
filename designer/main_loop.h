// The designer's spine: start-up, and the frame that reads the input, edits the coil
// set, runs the optimiser, expands the repeat cell, draws everything and presents it.
#pragma once
#include "model/goal_curve.h"

constexpr const char* WINDOW_TITLE = "On-axis solenoid field for block coils [Orvantis 2006-12]";
constexpr const char* COIL_FILE = "coils.txt";
constexpr const char* GOAL_FILE = "goal.txt";
constexpr const char* PARTICLE_FILE = "data\\E=10.GeV.txt";

// The goal curve read at start-up.
extern GoalCurve goal_curve;

// Start-up after the window exists: fonts, the coil set with the default coil, the goal
// curve, the initial view, the mass table and the particle data file, all relative to
// the working directory.
void designer_startup();
// The body of one frame: everything from ending a finished drag to drawing the pointer
// and end_frame, acting on the input of the last poll.
void designer_frame_body();
// One frame of the designer: the body, then the input poll.
// Returns true when the program should end (Q or Escape held, or the quit message).
bool designer_frame();
// The whole program: window, start-up, frames until quit. Returns the exit status.
int designer_main();

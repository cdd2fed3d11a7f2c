// What the wrapper's shutdown releases. State the wrapper builds on first use and keeps for the process
// (the parameter pages) registers here how to release it; kx_sdk_wrapper_uninit runs every step.
#pragma once

namespace kxwrap {

using ShutdownStep = void (*)();

// Registers a step once; a step added again is not run twice.
void addShutdownStep(ShutdownStep step);
// Runs the steps in the order they were added. They stay registered: each releases what exists by then.
void runShutdownSteps();

} // namespace kxwrap

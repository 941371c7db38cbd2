// Running the launcher's entry routine against the double, for the frame's tests.
#pragma once

#include <gtest/gtest.h>

#include "launcher/Launcher.h"
#include "tests/unit/support/ScriptedPlatform.h"

namespace Scripted {

// Runs the entry routine until the process would end; gives the exit code (a
// test failure, and -1, when the routine returned).
inline int RunLauncherMain() {
    try {
        LauncherMain();
    } catch (const ProgramExit& exit) {
        return exit.Code;
    }
    ADD_FAILURE() << "LauncherMain returned";
    return -1;
}

}  // namespace Scripted

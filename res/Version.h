// The launcher's version: in its version resource and in its run log.
#pragma once

#define LAUNCHER_VERSION_NUMBERS 7, 0, 0, 0
#define LAUNCHER_VERSION_TEXT "7.0.0.0"

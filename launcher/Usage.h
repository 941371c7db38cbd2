// The usage box's text, for whoever shows it or checks it: its head, a line
// for each switch of the command line's table, the exit codes.
#pragma once

#include "platform/AnsiText.h"

Platform::AnsiText BuildUsageText();

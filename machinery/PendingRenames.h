// The renames and deletions that wait for the next start of Windows.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"

// --- pending renames ------------------------------------------------------
// The system's PendingFileRenameOperations value as stored; empty when none.
Platform::AnsiText ReadPendingRenames();
// Reports each entry (a source and its target, empty for a deletion) that
// the later value holds more often than the earlier one; gives their number.
int ReportNewRenames(const Platform::AnsiText& before, const Platform::AnsiText& after,
                     void (*report)(const char* source, const char* target));

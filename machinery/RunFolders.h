// The folders of the runs' own under the temporary folder.
#pragma once

#include <cstdint>

#include "machinery/Run.h"
#include "platform/AnsiText.h"

// --- run folder --------------------------------------------------------------
// Whether a name (without its folder) is one the launcher gives its run
// folders: "OrvantaSetup-<process id>-<random number>".
bool IsRunFolderName(const char* name);
// A new folder of the run's own (its Folder), under SYSTEM's own temporary
// folder where the system has one, else the user's; false when none could be
// made.
bool MakeRunFolder(RunRecord& run);
// Points TEMP and TMP into the run folder for the children.
void PointTemporaryFolderInto(const Platform::AnsiText& runFolder);
// Removes the folder and everything in it (or the file); a link is removed,
// never entered. False when anything is left (each thing left is logged).
bool RemoveFolderTree(const Platform::AnsiText& folder);
// Removes the run's folder, if it made one, once nothing of the run uses it;
// logged. The run has no folder after.
void RemoveRunFolder(RunRecord& run);
// Removes the run folders that earlier runs left under the same temporary
// folder, of a launcher's owner only; each logged.
void RemoveEarlierRunFolders();
// The folder a log that /log does not name goes to, with its backslash:
// SYSTEM's is "<Windows folder>\Logs\Software\", where administrators read it
// (made where missing, with the rights of a run's folder); anybody else's,
// and SYSTEM's where another than SYSTEM or the Administrators owns that
// folder, the run's temporary folder; empty when there is none.
Platform::AnsiText MakeRunLogFolder();

// The start folder: the launcher's own, which holds the medium.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"

// --- start folder ------------------------------------------------------------
// The folder of the launcher's own file, which holds setup.exe, setup.iss
// and the network settings files; the worker's current directory, and so its
// children's. Written once; the worker thread alone touches it.
extern Platform::AnsiText StartFolder;
// The folder of a file's full name: without the name and its backslash, but
// for a drive's root, which keeps it ("D:\").
Platform::AnsiText FolderOfFile(const Platform::AnsiText& file);
// A folder and a name that begins with a backslash, joined by one backslash
// even at a drive's root ("D:\" and "\setup.iss": "D:\setup.iss").
Platform::AnsiText JoinPath(const Platform::AnsiText& folder, const char* name);
// The name (beginning with a backslash) in the start folder.
Platform::AnsiText InStartFolder(const char* name);
// The UNC name ("\\server\share\...") of a native name of a network redirector
// ("\Device\Mup\server\share\...", "\Device\LanmanRedirector\;Z:0...\server\share\...");
// empty for a name of any other device.
Platform::AnsiText UncNameOf(const Platform::AnsiText& nativeName);
// Sets StartFolder to the launcher's own folder and makes it the current one;
// where that folder cannot be entered (a drive letter mapped where the run
// does not see it), the folder of the launcher's image by its UNC name. False
// where neither can be entered; each step logged.
bool EnterStartFolder();

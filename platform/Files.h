// The seam's files and folders: copies, times, the temporary folders, the
// walk of a folder and its entries opened as themselves.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

namespace Platform {

// --- kernel32: files and folders ------------------------------------------
constexpr std::uint32_t FileAttributeNormal = 0x80;
// The whole current directory, whatever its length.
AnsiText GetCurrentDirectoryA();
bool CopyFileA(const AnsiText& source, const AnsiText& target, bool failIfExists);
// Frees the target's name (what was there, a link planted there too, is
// deleted, never written through), then copies an existing source to a new
// file of that name. False when there was no source or the copy failed.
bool ReplaceWithCopy(const AnsiText& source, const AnsiText& target);
// The last-write time of an existing file or folder; false when there is none.
bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite);
// The user's temporary folder, ending with a backslash; empty when there is none.
AnsiText GetTempPathA();
// A new folder with the rights of the security descriptor (SDDL text), given
// in the call that makes it; false when it exists already or cannot be made.
bool CreateDirectoryA(const AnsiText& folder, const char* securityDescriptor);
constexpr std::uint32_t FileAttributeDirectory = 0x10;
constexpr std::uint32_t FileAttributeReparsePoint = 0x400;
// An entry of a folder: its name without the folder, its attributes.
struct FolderEntry {
    AnsiText Name;
    std::uint32_t Attributes = 0;
};
// The first entry that matches the pattern ("<folder>\*"), never "." or
// "..", the search's handle; null when there is none. Walked with
// FindNextFileA, closed with FindClose.
KernelHandle FindFirstFileA(const AnsiText& pattern, FolderEntry& entry);
bool FindNextFileA(KernelHandle search, FolderEntry& entry);
void FindClose(KernelHandle search);
// The one walk of a folder: hands each entry that matches the pattern to the
// visitor (a function of the entry) until there is none left or the visitor
// says false.
template <typename Visitor>
void WalkFolder(const AnsiText& pattern, Visitor visit) {
    FolderEntry entry;
    KernelHandle search = FindFirstFileA(pattern, entry);
    for (bool more = search != nullptr; more && visit(entry); more = FindNextFileA(search, entry)) {
    }
    if (search != nullptr) FindClose(search);
}
// The SID that owns the file or folder, as text; empty when it cannot be read.
AnsiText GetFileOwner(const AnsiText& name);
// An entry of a folder opened as itself: a link is never followed. While it is
// held nobody else can move, rename or delete it; its attributes and owner are
// read from the handle, so that what was checked is what is acted on.
struct OpenedEntry {
    KernelHandle Handle = nullptr;
    std::uint32_t Attributes = 0;
    AnsiText Owner;  // the owner's SID as text; empty when it cannot be read
};
// False when it cannot be opened.
bool OpenEntry(const AnsiText& name, OpenedEntry& entry);
// Deletes what the handle holds (a file, read-only or not, a link itself, an
// empty folder) once the handle is closed; false when it cannot be.
bool DeleteOpenedEntry(KernelHandle handle);
// The names of the entries of a folder held with OpenEntry (never "." or
// ".."), read through its handle, each followed by a null character; false
// when they cannot be read.
bool ReadFolderNames(KernelHandle folder, AnsiText& names);
// The temporary folder for the process that GetTempPath2A gives (SYSTEM's own
// on current Windows), ending with a backslash; empty where kernel32 has no
// such function or it gives none.
AnsiText GetTempPath2A();
// The temporary folder a run works in, its log's and its own folder's: the
// one rule, SYSTEM's own where the system has one, else the user's; empty
// when there is none.
inline AnsiText GetRunTemporaryFolder() {
    AnsiText folder = GetTempPath2A();
    return folder.empty() ? GetTempPathA() : folder;
}
bool SetFileAttributesA(const AnsiText& name, std::uint32_t attributes);

}  // namespace Platform

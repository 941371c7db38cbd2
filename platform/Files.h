// The seam's files and folders: copies, times, the temporary folders, the
// walk of a folder and its entries opened as themselves.
#pragma once

#include <cstdint>

#include "platform/AnsiText.h"
#include "platform/Platform.h"

namespace Platform {

// --- kernel32: files and folders ------------------------------------------
// The whole current directory, whatever its length.
AnsiText GetCurrentDirectoryA();
// The last-write time of an existing file or folder; false when there is none.
bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite);
// The user's temporary folder, ending with a backslash; empty when there is none.
AnsiText GetTempPathA();
// A new folder with the rights of the security descriptor (SDDL text), given
// in the call that makes it, or with those it inherits for none; false when
// it exists already or cannot be made.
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
// What an entry is opened for.
enum class EntryUse : std::uint8_t {
    Removal,    // to delete or rename it; a folder's names can be read
    Reading,    // to read it, others reading and writing it too
    Writing,    // to write it from its start; others may only read it
    Appending,  // to write at its end (a log); others may only read it
};
constexpr std::uint32_t ErrorFileNotFound = 2;
// False when it cannot be opened (GetLastError says why: ErrorFileNotFound
// when there is none).
bool OpenEntry(const AnsiText& name, OpenedEntry& entry, EntryUse use = EntryUse::Removal);
// The names of the file that the handle holds, read through it: a file with
// more than one (hard links) is another file too, and what is written to it or
// deleted from it is that file's; 1 where they cannot be read.
std::uint32_t CountFileNames(KernelHandle handle);
// The size of the file that the handle holds; 0 where it cannot be read.
std::uint64_t GetOpenedFileSize(KernelHandle handle);
// Neither a folder nor a link: what can be read, or written, as a file.
inline bool IsPlainFile(const OpenedEntry& entry) {
    return (entry.Attributes & (FileAttributeDirectory | FileAttributeReparsePoint)) == 0;
}
// Why the entry is no file of its own, as the log says it ("a link", "a
// folder", "a file with other names"); null for an ordinary file of one name.
inline const char* DescribeNoFileOfItsOwn(const OpenedEntry& entry) {
    if ((entry.Attributes & FileAttributeReparsePoint) != 0) return "a link";
    if ((entry.Attributes & FileAttributeDirectory) != 0) return "a folder";
    return CountFileNames(entry.Handle) > 1 ? "a file with other names" : nullptr;
}
// Deletes what the handle holds (a file, read-only or not, a link itself, an
// empty folder) once the handle is closed; false when it cannot be.
bool DeleteOpenedEntry(KernelHandle handle);
// Gives what the handle holds the full name, in place of a file of that name
// (never of a folder), which a link there is: it is never followed.
bool RenameOpenedEntry(KernelHandle handle, const AnsiText& name);
// A new, empty, ordinary file of the name, opened as Writing opens: false
// (null) where anything has the name, a link too, which is never followed.
KernelHandle CreateNewFile(const AnsiText& name);
// A new ordinary file of the target's name (as CreateNewFile makes it) with
// what the source holds, read through a handle of its own (a link is never
// read); a failed copy leaves no file. False, the error in GetLastError
// (ErrorFileNotFound: no source), when it cannot be read, made or written.
bool CopyToNewFile(const AnsiText& source, const AnsiText& target);
// What the source holds, read as CopyToNewFile reads it, written over what
// the target's handle holds (opened to write), which then ends where the
// source does.
bool CopyIntoOpenedFile(const AnsiText& source, KernelHandle target);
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
}  // namespace Platform

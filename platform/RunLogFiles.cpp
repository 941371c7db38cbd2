// The run log's files, each opened as itself: the named log's folders and
// file, and the older logs of the unnamed logs' folder with their evidence.
// Over the seam's files only, the same for the real API and the host tests'
// double.
#include "platform/Files.h"
#include "platform/Isolation.h"
#include "platform/Ownership.h"
#include "platform/RunLog.h"

namespace Platform {

namespace {

// Each folder of the name below its root ("C:\", "\\server\share"), opened as
// itself (made first where it is missing) while the one above it is held, so
// that none can be replaced by a link once it was looked at: the last one
// stays held for the caller to close.
// False when one cannot be opened (why in `error`), or is a link, then named
// in `link`.
bool HoldFolders(const AnsiText& name, KernelHandle& held, AnsiText& link, std::uint32_t& error) {
    const char* text = name.c_str();
    const int rootSeparators = text[0] == '\\' && text[1] == '\\' ? 4 : 1;
    int separators = 0;
    for (const char* position = text; *position != '\0'; position = CharNextA(position)) {
        if (*position != '\\' || ++separators <= rootSeparators) continue;
        const AnsiText folder = name.substr(0, static_cast<std::size_t>(position - text));
        // A missing folder is made inside the one held: never through a link.
        CreateDirectoryA(folder, nullptr);
        OpenedEntry entry;
        const bool isOpen = OpenEntry(folder, entry, EntryUse::Reading);
        error = GetLastError();
        if (held != nullptr) CloseHandle(held);
        held = entry.Handle;
        if (!isOpen) return false;
        if ((entry.Attributes & FileAttributeReparsePoint) != 0) {
            link = folder;
            return false;
        }
    }
    return true;
}

// The folders are held. A file that another program writes cannot be the
// run's, nor can a folder of the name. Why not in `error`, where the file
// cannot be had.
LogOpening OpenFileInHeldFolder(const AnsiText& name, KernelHandle& file, std::uint32_t& error) {
    OpenedEntry entry;
    LogFileFacts facts;
    if (OpenEntry(name, entry, EntryUse::Appending)) {
        facts.Exists = true;
        facts.IsOrdinaryFile = IsPlainFile(entry);
        facts.IsLaunchersOwner = IsLaunchersOwner(entry.Owner, GetTokenOwner(), GetTokenUser());
        facts.Size = GetOpenedFileSize(entry.Handle);
        facts.Links = CountFileNames(entry.Handle);
    } else if ((error = GetLastError()) != ErrorFileNotFound) {
        return LogOpening::None;
    }
    const LogOpening choice = ChooseLogFile(facts);
    if (choice == LogOpening::Appended) {
        file = entry.Handle;
        return choice;
    }
    if (entry.Handle != nullptr) {
        // Opened again to be moved or deleted, which a log's own handle may
        // not do (readers need not share that right): whatever has the name
        // by then goes as itself.
        CloseHandle(entry.Handle);
        entry.Handle = nullptr;
        const bool isFreed =
            OpenEntry(name, entry) && (choice == LogOpening::Moved ? RenameOpenedEntry(entry.Handle, name + ".old")
                                                                   : DeleteOpenedEntry(entry.Handle));
        error = GetLastError();
        if (entry.Handle != nullptr) CloseHandle(entry.Handle);
        if (!isFreed) return LogOpening::None;
    }
    file = CreateNewFile(name);
    error = GetLastError();
    return choice;
}

// Deletes what the handle holds unless there is a reason why not, and logs
// what became of it.
bool DeleteOwnFile(const OpenedEntry& entry, const char* why, const char* what, const char* name) {
    const bool isDeleted = why == nullptr && DeleteOpenedEntry(entry.Handle);
    CloseHandle(entry.Handle);
    WriteRunLog(what, name, isDeleted ? " deleted" : why != nullptr ? " left: " : " not deleted", why);
    return isDeleted;
}

void DeleteEvidenceOf(const AnsiText& log) {
    static constexpr const char* Evidence[] = {".setup.iss", ".setup.log"};
    for (const char* kept : Evidence) {
        OpenedEntry entry;
        if (OpenEntry(log + kept, entry)) DeleteOwnFile(entry, DescribeNoFileOfItsOwn(entry), "Older log's ", kept + 1);
    }
}

}  // namespace

LogOpening OpenNamedRunLogFile(const AnsiText& name, KernelHandle& file, AnsiText& problem) {
    file = nullptr;
    KernelHandle held = nullptr;
    AnsiText link;
    std::uint32_t error = 0;
    const LogOpening opening =
        HoldFolders(name, held, link, error) ? OpenFileInHeldFolder(name, file, error) : LogOpening::None;
    if (held != nullptr) CloseHandle(held);
    if (file == nullptr) problem = name + ": " + (link.empty() ? DescribeError(error) : link + " is a link");
    return opening;
}

// Only names of the launcher's own making count, and the run's own log is
// never among them. The first look notes the latest; the second deletes what
// is earlier than each of them, so that a log that another run makes
// meanwhile stays. Each is looked at, and deleted, through its own handle.
void DeleteOlderRunLogsIn(const AnsiText& folder, const AnsiText& log) {
    const char* ownName = log.c_str() + folder.size();
    RunLogStamp own;
    if (!ReadRunLogName(ownName, own)) return;
    const AnsiText tokenOwner = GetTokenOwner();
    const AnsiText tokenUser = GetTokenUser();
    const AnsiText pattern = folder + "*.log";
    LatestRunLogs latest;
    for (int look = 1; look <= 2; ++look) {
        WalkFolder(pattern, [&](const FolderEntry& found) {
            RunLogStamp stamp;
            if (found.Name == ownName || !ReadRunLogName(found.Name.c_str(), stamp) ||
                (look == 2 && !IsBeyondLatest(latest, stamp))) {
                return true;
            }
            const AnsiText name = folder + found.Name;
            OpenedEntry entry;
            if (!OpenEntry(name, entry, look == 1 ? EntryUse::Reading : EntryUse::Removal)) {
                if (look == 2) WriteRunLog("Older log ", name.c_str(), " not deleted");
                return true;
            }
            // Only a launcher's ordinary file of one name counts, and goes.
            const char* why =
                IsLaunchersOwner(entry.Owner, tokenOwner, tokenUser) ? DescribeNoFileOfItsOwn(entry) : "another's";
            if (look == 1) {
                if (why == nullptr && IsCountedRunLog(stamp, own, true)) NoteRunLog(latest, stamp);
                CloseHandle(entry.Handle);
            } else if (DeleteOwnFile(entry, why, "Older log ", name.c_str())) {
                // A failed run's evidence goes with its log.
                DeleteEvidenceOf(name);
            }
            return true;
        });
    }
}

}  // namespace Platform

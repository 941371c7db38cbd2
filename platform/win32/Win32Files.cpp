// The seam's files and folders over the real API.
#include "platform/win32/Win32Internal.h"

#include <aclapi.h>

#include "platform/Platform.h"
#include "platform/Files.h"

namespace Platform {

namespace {

std::uint64_t Ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

AnsiText GetCurrentDirectoryA() {
    AnsiText folder;
    DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    while (needed != 0) {
        const DWORD length = ::GetCurrentDirectoryA(needed, folder.data(needed));
        if (length < needed) {
            folder.resize(length);
            return folder;
        }
        needed = length;  // the size the folder now needs, terminator included
    }
    return AnsiText();
}

bool GetFileLastWriteTime(const AnsiText& name, std::uint64_t& lastWrite) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return false;
    lastWrite = Ticks(data.ftLastWriteTime);
    return true;
}

AnsiText TempFolderOf(DWORD(WINAPI* getTempPath)(DWORD, LPSTR)) {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = getTempPath(sizeof folder, folder);
    return length != 0 && length < sizeof folder ? AnsiText(folder) : AnsiText();
}

AnsiText GetTempPathA() { return TempFolderOf(::GetTempPathA); }

namespace {

// Steps over "." and "..", which name no entry of the folder's own.
bool TakeEntry(HANDLE search, WIN32_FIND_DATAA& data, bool isFirst, FolderEntry& entry) {
    for (bool found = isFirst; found || ::FindNextFileA(search, &data); found = false) {
        const char* name = data.cFileName;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        entry.Name = name;
        entry.Attributes = data.dwFileAttributes;
        return true;
    }
    return false;
}

}  // namespace

KernelHandle FindFirstFileA(const AnsiText& pattern, FolderEntry& entry) {
    WIN32_FIND_DATAA data;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return nullptr;
    if (TakeEntry(search, data, true, entry)) return search;
    ::FindClose(search);
    return nullptr;
}

bool FindNextFileA(KernelHandle search, FolderEntry& entry) {
    WIN32_FIND_DATAA data;
    return TakeEntry(search, data, false, entry);
}

void FindClose(KernelHandle search) { ::FindClose(search); }

namespace {

// What each use asks for. The sharing never includes the right to delete:
// nobody can move or replace the entry (by a junction, say) while it is held;
// what is written, nobody else may write. Only a removal asks that right
// itself: a file that is written (a log) can be read meanwhile by programs
// that do not share it.
constexpr DWORD Held = READ_CONTROL | FILE_READ_ATTRIBUTES;
constexpr DWORD Removed = Held | DELETE | FILE_WRITE_ATTRIBUTES;
constexpr DWORD EntryAccess[] = {Removed | FILE_LIST_DIRECTORY, Held | FILE_READ_DATA, Held | FILE_WRITE_DATA,
                                 Held | FILE_APPEND_DATA};

HANDLE MakeFile(const AnsiText& name, DWORD access) {
    const HANDLE file = ::CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file != INVALID_HANDLE_VALUE ? file : nullptr;
}

}  // namespace

bool OpenEntry(const AnsiText& name, OpenedEntry& entry, EntryUse use) {
    const auto index = static_cast<std::size_t>(use);
    // Only a removal or a reading opens a folder: a file to be written is none.
    const bool isWritten = use > EntryUse::Reading;
    const HANDLE handle = ::CreateFileA(name.c_str(), EntryAccess[index],
                                        isWritten ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | (isWritten ? 0 : FILE_FLAG_BACKUP_SEMANTICS),
                                        nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) {
        ::CloseHandle(handle);
        return false;
    }
    entry.Handle = handle;
    entry.Attributes = information.dwFileAttributes;
    entry.Owner = HandleOwner(handle);
    return true;
}

std::uint32_t CountFileNames(KernelHandle handle) {
    BY_HANDLE_FILE_INFORMATION information;
    return ::GetFileInformationByHandle(handle, &information) ? information.nNumberOfLinks : 1;
}

std::uint64_t GetOpenedFileSize(KernelHandle handle) {
    LARGE_INTEGER size;
    return ::GetFileSizeEx(handle, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

bool ReadFolderNames(KernelHandle folder, AnsiText& names) {
    alignas(8) BYTE buffer[4096];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileIdBothDirectoryInfo;
        for (DWORD offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const int length = static_cast<int>(entry->FileNameLength / sizeof(WCHAR));
            char name[MAX_PATH * 2];
            const int size = ::WideCharToMultiByte(CP_ACP, 0, entry->FileName, length, name, sizeof name, nullptr, nullptr);
            const bool isDots = (size == 1 && name[0] == '.') || (size == 2 && name[0] == '.' && name[1] == '.');
            if (size > 0 && !isDots) {
                names += AnsiText(name, static_cast<std::size_t>(size));
                names += '\0';
            }
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool DeleteOpenedEntry(KernelHandle handle) {
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

AnsiText GetFileOwner(const AnsiText& name) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return AnsiText();
    }
    AnsiText text = SidText(owner);
    ::LocalFree(descriptor);
    return text;
}

// The full name as it is: the call takes an absolute path.
bool RenameOpenedEntry(KernelHandle handle, const AnsiText& name) {
    alignas(8) BYTE buffer[sizeof(FILE_RENAME_INFO) + 2 * MAX_PATH * 2 * sizeof(WCHAR)];
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    const int room = static_cast<int>((sizeof buffer - sizeof *rename) / sizeof(WCHAR));
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, rename->FileName, room);
    if (length == 0) return false;
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length - 1) * sizeof(WCHAR);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, sizeof buffer) != FALSE;
}

KernelHandle CreateNewFile(const AnsiText& name) { return MakeFile(name, Held | FILE_WRITE_DATA); }

bool CopyIntoOpenedFile(const AnsiText& source, KernelHandle target) {
    OpenedEntry entry;
    if (!OpenEntry(source, entry, EntryUse::Reading)) return false;
    bool isCopied = false;
    // A link is never read: opened as itself, it holds none of its target's
    // words. ERROR_STOPPED_ON_SYMLINK, which MinGW's headers lack.
    DWORD error = 681;
    if ((entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        BYTE buffer[2048];
        for (DWORD read = 0; ::ReadFile(entry.Handle, buffer, sizeof buffer, &read, nullptr);) {
            if (read == 0) {
                isCopied = ::SetEndOfFile(target) != FALSE;
                break;
            }
            DWORD written = 0;
            if (!::WriteFile(target, buffer, read, &written, nullptr)) break;
        }
        error = ::GetLastError();
    }
    ::CloseHandle(entry.Handle);
    ::SetLastError(error);
    return isCopied;
}

// The copy's own handle may delete it: nothing half written stays.
bool CopyToNewFile(const AnsiText& source, const AnsiText& target) {
    const HANDLE file = MakeFile(target, Removed | FILE_WRITE_DATA);
    if (file == nullptr) return false;
    const bool isCopied = CopyIntoOpenedFile(source, file);
    const DWORD error = ::GetLastError();
    if (!isCopied) DeleteOpenedEntry(file);
    ::CloseHandle(file);
    ::SetLastError(error);
    return isCopied;
}

}  // namespace Platform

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

bool CopyFileA(const AnsiText& source, const AnsiText& target, bool failIfExists) {
    return ::CopyFileA(source.c_str(), target.c_str(), failIfExists) != FALSE;
}

bool ReplaceWithCopy(const AnsiText& source, const AnsiText& target) {
    ::DeleteFileA(target.c_str());
    return ::CopyFileA(source.c_str(), target.c_str(), TRUE) != FALSE;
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

// No sharing of the right to delete: nobody can move or replace the entry
// (by a junction, say) while it is held.
bool OpenEntry(const AnsiText& name, OpenedEntry& entry) {
    const HANDLE handle = ::CreateFileA(name.c_str(),
                                        DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                                            FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

}  // namespace Platform

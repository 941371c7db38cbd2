// The file-existence test, the current-directory change and a folder's
// removal over the real file system.
#include "machinery/RunFolders.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "tests/common/TextSupport.h"
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace harness;

namespace {

std::string SystemCurrentDirectory() {
    char folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

struct ExistenceCase {
    const char* name;
    // Prepares the row in the folder (the current directory) and gives the name to test.
    std::function<std::string(const std::string& folder)> prepare;
    bool exists;
};

}  // namespace

TEST(FileExists, IsTrueForAnExistingFileOnly) {
    const std::vector<ExistenceCase> cases = {
        {"a file",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\drevik.exe", "MZ"));
             return folder + "\\drevik.exe";
         },
         true},
        {"an empty file",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\empty.iss", ""));
             return folder + "\\empty.iss";
         },
         true},
        {"a folder named like the probed file",
         [](const std::string& folder) {
             EXPECT_TRUE(CreateDirectoryA((folder + "\\lumarc.exe").c_str(), nullptr));
             return folder + "\\lumarc.exe";
         },
         false},
        {"a missing file",
         [](const std::string& folder) { return folder + "\\missing.exe"; }, false},
        {"a file in a missing folder",
         [](const std::string& folder) { return folder + "\\no folder\\drevik.exe"; }, false},
        {"a file last written in 1975",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\old.exe", "MZ"));
             EXPECT_TRUE(SetFileTimes(folder + "\\old.exe", 1975));
             return folder + "\\old.exe";
         },
         true},
        {"a read-only file",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\read-only.exe", "MZ"));
             EXPECT_TRUE(SetFileAttributesA((folder + "\\read-only.exe").c_str(), FILE_ATTRIBUTE_READONLY));
             return folder + "\\read-only.exe";
         },
         true},
        {"a hidden system file",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\hidden.exe", "MZ"));
             EXPECT_TRUE(SetFileAttributesA((folder + "\\hidden.exe").c_str(),
                                            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
             return folder + "\\hidden.exe";
         },
         true},
        {"a file named relative to the current directory",
         [](const std::string& folder) {
             EXPECT_TRUE(WriteTextFile(folder + "\\relative.exe", "MZ"));
             return std::string("relative.exe");
         },
         true},
        {"an empty folder text: the root of the current drive",
         [](const std::string&) {
             EXPECT_TRUE(WriteTextFile("C:\\rootprobe.exe", "MZ"));
             return std::string("\\rootprobe.exe");
         },
         true},
        {"the root folder", [](const std::string&) { return std::string("C:\\"); }, false},
        {"an empty name", [](const std::string&) { return std::string(); }, false},
    };

    const std::string folder = MakeStartFolder("files");
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    for (const ExistenceCase& row : cases) {
        const std::string name = row.prepare(folder);
        EXPECT_EQ(Platform::FileExists(Platform::Ansi(name)), row.exists) << row.name << ": " << name;
    }
    SetFileAttributesA((folder + "\\read-only.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {

struct DirectoryCase {
    const char* name;
    std::string from;    // the current directory before the change
    std::string target;  // what SetCurrentDir is given
    bool result;
    std::string after;  // the current directory afterwards
};

// A folder name of exactly this many characters below C:\.
std::string DeepFolder(size_t length) {
    std::string folder = "C:\\deep";
    for (int level = 1;; ++level) {
        const std::string segment = "\\level " + std::to_string(level) + " of a deep folder";
        if (folder.size() + segment.size() > length) break;
        folder += segment;
    }
    const size_t rest = length - folder.size();
    if (rest >= 2) folder += "\\" + std::string(rest - 1, 'x');
    if (rest == 1) folder += 'x';
    return folder;
}

// Creates the folder and its parents; the "\\?\" form lifts the limit of 248
// characters that CreateDirectoryA has, which SetCurrentDirectoryA does not share.
bool MakeLongFolders(const std::string& folder) {
    if (folder.size() <= 3) return true;  // a drive's root
    for (std::string::size_type cut = folder.find('\\', 3);; cut = folder.find('\\', cut + 1)) {
        const std::string part = folder.substr(0, cut);
        const std::wstring wide = L"\\\\?\\" + std::wstring(part.begin(), part.end());
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        if (cut == std::string::npos) return true;
    }
}

}  // namespace

TEST(SetCurrentDir, ChangesToAnExistingFolderOnly) {
    const std::string folder = MakeStartFolder();
    const std::string other = MakeStartFolder();
    ASSERT_TRUE(CreateDirectoryA((folder + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", "[moi]\r\n"));
    const std::string deep = DeepFolder(250);
    ASSERT_EQ(deep.size(), 250u);
    ASSERT_TRUE(MakeLongFolders(deep)) << deep;

    const std::vector<DirectoryCase> cases = {
        {"an existing folder", other, folder, true, folder},
        {"the root folder", folder, "C:\\", true, "C:\\"},
        {"a folder given with a trailing backslash", other, folder + "\\", true, folder},
        {"a folder relative to the current one", folder, "sub", true, folder + "\\sub"},
        {"the parent folder", folder + "\\sub", "..", true, folder},
        {"a deep folder of 250 characters", folder, deep, true, deep},
        {"a missing folder", folder, "C:\\no such folder", false, folder},
        {"a missing folder below an existing one", other, folder + "\\missing", false, other},
        {"a file", folder, folder + "\\setup.iss", false, folder},
    };

    for (const DirectoryCase& row : cases) {
        ASSERT_TRUE(SetCurrentDirectoryA(row.from.c_str())) << row.name;
        EXPECT_EQ(Platform::SetCurrentDir(Platform::Ansi(row.target)), row.result) << row.name;
        EXPECT_EQ(Platform::GetCurrentDirectoryA(), row.after) << row.name;
        EXPECT_EQ(SystemCurrentDirectory(), row.after) << row.name;
    }
}

TEST(GetCurrentDirectory, GivesTheWholeFolderWhateverItsLength) {
    std::vector<std::string> folders = {"C:\\", MakeStartFolder()};
    for (size_t length : {100u, 200u, 250u, 258u}) folders.push_back(DeepFolder(length));
    for (const std::string& folder : folders) {
        ASSERT_TRUE(MakeLongFolders(folder)) << folder;
        ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str())) << folder << ": " << GetLastError();
        const std::string current = Platform::Std(Platform::GetCurrentDirectoryA());
        EXPECT_EQ(current.size(), folder.size()) << folder;
        EXPECT_EQ(current, folder);
        EXPECT_EQ(current, SystemCurrentDirectory());
    }
}

// A folder's removal over the real file system: each entry opened as itself,
// its names read through its handle, deleted by the handle, a read-only file
// among them; an entry that another program holds without sharing is left,
// and so is the folder that holds it.
TEST(RemoveFolderTree, RemovesAWholeTreeByHandles_WhatIsHeldElsewhereStays) {
    const std::string folder = "C:\\tree-by-handles";
    for (const char* file : {"\\setup.iss", "\\unpacked\\engine.dll", "\\unpacked\\a\\b\\leaf.txt"}) {
        const std::string path = folder + file;
        ASSERT_TRUE(MakeFolders(path.substr(0, path.find_last_of('\\')))) << path;
        ASSERT_TRUE(WriteTextFile(path, "unpacked\r\n")) << path;
    }
    ASSERT_TRUE(WriteTextFile(folder + "\\unpacked\\read-only.ini", "[engine]\r\n"));
    ASSERT_TRUE(SetFileAttributesA((folder + "\\unpacked\\read-only.ini").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFolders(folder + "\\empty"));
    EXPECT_TRUE(RemoveFolderTree(folder.c_str()));
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder is still there";

    ASSERT_TRUE(MakeFolders(folder + "\\in-use"));
    ASSERT_TRUE(WriteTextFile(folder + "\\in-use\\held.dll", "MZ"));
    ASSERT_TRUE(WriteTextFile(folder + "\\gone.txt", "x"));
    HANDLE held = CreateFileA((folder + "\\in-use\\held.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_FALSE(RemoveFolderTree(folder.c_str()));
    EXPECT_NE(GetFileAttributesA((folder + "\\in-use\\held.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((folder + "\\gone.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(held);
    EXPECT_TRUE(RemoveFolderTree(folder.c_str()));
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- Entries opened as themselves ------------------------------------------------

namespace {

std::string Pattern(size_t size) {
    std::string text;
    for (size_t index = 0; text.size() < size; ++index) text += "line " + std::to_string(index) + " of the file\r\n";
    return text.substr(0, size);
}

// Another program's open of the name, with the sharing that programs give
// (a log viewer shares reading and writing, not deleting).
bool OthersCanOpen(const std::string& name, DWORD access, DWORD sharing) {
    const HANDLE file = CreateFileA(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

// Each use opens the entry itself and reads what it is from its handle: its
// names (a hard link's two), its size, a folder; a file to be written or
// appended to is never a folder. While it is held nobody can move or delete
// it; a file held to be appended to can still be read by programs that do not
// share deleting.
TEST(OpenEntry, OpensEachEntryAsItself_HeldItCannotBeMovedOrDeleted) {
    const std::string folder = MakeStartFolder("entries");
    const std::string one = folder + "\\one.log";
    const std::string linked = folder + "\\linked.log";
    ASSERT_TRUE(WriteTextFile(one, Pattern(5000)));
    ASSERT_TRUE(WriteTextFile(linked, "linked\r\n"));
    ASSERT_TRUE(CreateHardLinkA((folder + "\\other name.txt").c_str(), linked.c_str(), nullptr)) << GetLastError();
    using Platform::EntryUse;
    struct Case {
        const char* name;
        std::string path;
        EntryUse use;
        bool opens;
        const char* noFileOfItsOwn;  // what DescribeNoFileOfItsOwn says
        DWORD links;
        std::uint64_t size;
    };
    const std::vector<Case> cases = {
        {"a file to remove", one, EntryUse::Removal, true, nullptr, 1, 5000},
        {"a file to read", one, EntryUse::Reading, true, nullptr, 1, 5000},
        {"a file to write", one, EntryUse::Writing, true, nullptr, 1, 5000},
        {"a file to append to", one, EntryUse::Appending, true, nullptr, 1, 5000},
        {"a hard link", linked, EntryUse::Reading, true, "a file with other names", 2, 8},
        {"a folder to remove", folder, EntryUse::Removal, true, "a folder", 1, 0},
        {"a folder to read", folder, EntryUse::Reading, true, "a folder", 1, 0},
        {"a folder to write", folder, EntryUse::Writing, false, nullptr, 0, 0},
        {"a folder to append to", folder, EntryUse::Appending, false, nullptr, 0, 0},
    };
    for (const Case& row : cases) {
        Platform::OpenedEntry entry;
        ASSERT_EQ(Platform::OpenEntry(Platform::Ansi(row.path), entry, row.use), row.opens) << row.name;
        if (!row.opens) continue;
        EXPECT_EQ(Platform::CountFileNames(entry.Handle), row.links) << row.name;
        if (row.size != 0) {
            EXPECT_EQ(Platform::GetOpenedFileSize(entry.Handle), row.size) << row.name;
        }
        EXPECT_STREQ(Platform::DescribeNoFileOfItsOwn(entry), row.noFileOfItsOwn) << row.name;
        EXPECT_FALSE(entry.Owner.empty()) << row.name;
        if (row.path == one) {
            EXPECT_FALSE(MoveFileA(one.c_str(), (one + ".moved").c_str())) << row.name;
            EXPECT_FALSE(DeleteFileA(one.c_str())) << row.name;
            const bool isWritten = row.use == EntryUse::Writing || row.use == EntryUse::Appending;
            EXPECT_EQ(OthersCanOpen(one, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), isWritten || row.use == EntryUse::Reading)
                << row.name << ": a reader that does not share deleting";
            EXPECT_EQ(OthersCanOpen(one, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), !isWritten)
                << row.name << ": a writer";
        }
        CloseHandle(entry.Handle);
    }
    Platform::OpenedEntry missing;
    EXPECT_FALSE(Platform::OpenEntry(Platform::Ansi(folder + "\\missing.log"), missing, EntryUse::Reading));
    EXPECT_EQ(GetLastError(), Platform::ErrorFileNotFound);
    EXPECT_EQ(ReadTextFile(one), std::optional<std::string>(Pattern(5000)));
}

// A held file takes the new name in place of the file that had it, which is
// never written through: a second name of that file keeps what it held.
TEST(RenameOpenedEntry, GivesTheHeldFileTheNameOfAnother_NeverWritingThroughIt) {
    const std::string folder = MakeStartFolder("renames");
    const std::string log = folder + "\\run.log";
    const std::string old = log + ".old";
    ASSERT_TRUE(WriteTextFile(log, "this run\r\n"));
    ASSERT_TRUE(WriteTextFile(old, "an older generation\r\n"));
    ASSERT_TRUE(CreateHardLinkA((folder + "\\precious.txt").c_str(), old.c_str(), nullptr)) << GetLastError();
    Platform::OpenedEntry entry;
    ASSERT_TRUE(Platform::OpenEntry(Platform::Ansi(log), entry));
    EXPECT_TRUE(Platform::RenameOpenedEntry(entry.Handle, Platform::Ansi(old))) << GetLastError();
    CloseHandle(entry.Handle);
    EXPECT_FALSE(IsFile(log));
    EXPECT_EQ(ReadTextFile(old), std::optional<std::string>("this run\r\n"));
    EXPECT_EQ(ReadTextFile(folder + "\\precious.txt"), std::optional<std::string>("an older generation\r\n"));

    // A folder of the new name is never replaced.
    ASSERT_TRUE(CreateDirectoryA((folder + "\\taken").c_str(), nullptr));
    ASSERT_TRUE(Platform::OpenEntry(Platform::Ansi(old), entry));
    EXPECT_FALSE(Platform::RenameOpenedEntry(entry.Handle, Platform::Ansi(folder + "\\taken")));
    CloseHandle(entry.Handle);
    EXPECT_TRUE(IsFile(old));
    EXPECT_TRUE(IsFolder(folder + "\\taken"));
}

// A new file only where nothing has the name: a file there, or a second name
// of another file, keeps what it holds.
TEST(CreateNewFile, MakesANewOrdinaryFileOnly) {
    const std::string folder = MakeStartFolder("new files");
    const std::string made = folder + "\\made.log";
    const HANDLE file = Platform::CreateNewFile(Platform::Ansi(made));
    ASSERT_NE(file, nullptr) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "first\r\n", 7, &written, nullptr));
    CloseHandle(file);
    EXPECT_EQ(ReadTextFile(made), std::optional<std::string>("first\r\n"));
    EXPECT_EQ(GetFileAttributesA(made.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    ASSERT_TRUE(CreateHardLinkA((folder + "\\second.log").c_str(), made.c_str(), nullptr)) << GetLastError();
    for (const std::string& taken : {made, folder + "\\second.log"}) {
        EXPECT_EQ(Platform::CreateNewFile(Platform::Ansi(taken)), nullptr) << taken;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << taken;
    }
    EXPECT_EQ(ReadTextFile(made), std::optional<std::string>("first\r\n"));
}

// The copy is a new ordinary file with every byte of the source, read-only as
// the source may be (a CD's files are); a name that something has already is
// never written, and a copy that cannot be made leaves nothing behind.
TEST(CopyToNewFile, CopiesIntoANewOrdinaryFileOnly) {
    const std::string folder = MakeStartFolder("copies");
    const std::string source = folder + "\\setup.iss";
    const std::string words = Pattern(10000);
    ASSERT_TRUE(WriteTextFile(source, words));
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string copy = folder + "\\copy.iss";
    EXPECT_TRUE(Platform::CopyToNewFile(Platform::Ansi(source), Platform::Ansi(copy))) << GetLastError();
    EXPECT_EQ(ReadTextFile(copy), std::optional<std::string>(words));
    EXPECT_EQ(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    const std::string other = folder + "\\other.txt";
    ASSERT_TRUE(WriteTextFile(other, "kept\r\n"));
    ASSERT_TRUE(CreateHardLinkA((folder + "\\second.iss").c_str(), other.c_str(), nullptr)) << GetLastError();
    for (const std::string& taken : {other, folder + "\\second.iss"}) {
        EXPECT_FALSE(Platform::CopyToNewFile(Platform::Ansi(source), Platform::Ansi(taken))) << taken;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << taken;
    }
    EXPECT_EQ(ReadTextFile(other), std::optional<std::string>("kept\r\n"));

    EXPECT_FALSE(Platform::CopyToNewFile(Platform::Ansi(folder + "\\missing.iss"), Platform::Ansi(folder + "\\none.iss")));
    EXPECT_EQ(GetLastError(), Platform::ErrorFileNotFound);
    EXPECT_FALSE(IsFile(folder + "\\none.iss")) << "nothing half made stays";
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Written through the handle it was opened with, the file ends where the
// source ends, however long it was.
TEST(CopyIntoOpenedFile, WritesTheSourceOverTheHeldFile) {
    const std::string folder = MakeStartFolder("overwrites");
    const std::string source = folder + "\\orvanta7.net";
    const std::string target = folder + "\\installed.net";
    ASSERT_TRUE(WriteTextFile(source, "[Network]\r\nServer=ORVSRV01\r\n"));
    ASSERT_TRUE(WriteTextFile(target, Pattern(6000)));
    Platform::OpenedEntry entry;
    ASSERT_TRUE(Platform::OpenEntry(Platform::Ansi(target), entry, Platform::EntryUse::Writing));
    EXPECT_TRUE(Platform::CopyIntoOpenedFile(Platform::Ansi(source), entry.Handle)) << GetLastError();
    CloseHandle(entry.Handle);
    EXPECT_EQ(ReadTextFile(target), std::optional<std::string>("[Network]\r\nServer=ORVSRV01\r\n"));
}

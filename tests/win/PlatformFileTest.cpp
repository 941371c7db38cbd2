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

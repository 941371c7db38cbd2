// The run's folder: its name, its removal with all that the engine unpacked
// there, links removed and never entered, and the folders earlier runs left.
#include <gtest/gtest.h>

#include <algorithm>

#include "machinery/RunFolders.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;

namespace {

TEST(IsRunFolderName, IsTheStemThenTwoNumbers) {
    const std::pair<const char*, bool> cases[] = {
        {"OrvantaSetup-4242-1234567", true},
        {"OrvantaSetup-1-0", true},
        {"OrvantaSetup-4294967295-2147483647", true},
        {"OrvantaSetup-42-", false},
        {"OrvantaSetup--1234567", false},
        {"OrvantaSetup-42-12a", false},
        {"OrvantaSetup-42-123-4", false},
        {"OrvantaSetup-20261218-101500.log", false},
        {"orvantasetup-42-1", false},
        {"OrvantaSetup-12345678901-1", false},  // longer than any process id
        {"Other-42-1", false},
        {"", false},
    };
    for (const auto& [name, isOurs] : cases) EXPECT_EQ(IsRunFolderName(name), isOurs) << name;
}

// Deleted as opened: the name's entry opened as itself, then deleted by its handle.
bool Deleted(const std::string& name) {
    const auto opened = std::find(Transcript.begin(), Transcript.end(), "OpenEntry " + Quote(name));
    return opened != Transcript.end() && opened + 1 != Transcript.end() &&
           (opened + 1)->rfind("DeleteOpenedEntry ", 0) == 0;
}

TEST(RemoveFolderTree, RemovesEverythingInItButEntersNoLink) {
    Reset();
    LogName = Answers.RunLogName;
    const std::string run = "C:\\Temp\\OrvantaSetup-4242-1234567";
    Answers.Folders = {run, run + "\\_ISTMP1.DIR", run + "\\_ISTMP1.DIR\\deeper", run + "\\elsewhere"};
    Answers.Files = {run + "\\setup.iss", run + "\\_ISTMP1.DIR\\_INS5576._MP", run + "\\_ISTMP1.DIR\\deeper\\a.dll",
                     run + "\\file-link", run + "\\elsewhere\\precious.txt"};
    // A junction to a folder of somebody's, and a symbolic link to a file.
    Answers.Links = {run + "\\elsewhere", run + "\\file-link"};
    EXPECT_TRUE(RemoveFolderTree(run.c_str()));
    EXPECT_TRUE(Answers.Folders.empty());
    EXPECT_TRUE(Answers.Files.empty());
    EXPECT_TRUE(Deleted(run + "\\_ISTMP1.DIR\\deeper\\a.dll"));
    EXPECT_TRUE(Deleted(run + "\\file-link")) << "the link itself";
    EXPECT_TRUE(Deleted(run + "\\elsewhere")) << "the junction itself";
    EXPECT_TRUE(LinesStartingWith("OpenEntry " + Quote(run + "\\elsewhere\\precious.txt")).empty())
        << "never through a link";
    // Every entry is let go once it has been dealt with.
    EXPECT_EQ(LinesStartingWith("OpenEntry").size(), LinesStartingWith("CloseHandle entry#").size());
    EXPECT_TRUE(LinesStartingWith("RemoveDirectoryA").empty()) << "nothing removed by its name";
    EXPECT_TRUE(LinesStartingWith("DeleteFileA").empty()) << "nothing deleted by its name";
}

// The run's own folder may itself have been swapped for a link: it is deleted
// as itself, and nothing behind it is touched.
TEST(RemoveFolderTree, ARunFolderThatIsALinkIsDeletedAsItself) {
    Reset();
    const std::string run = "C:\\Temp\\OrvantaSetup-4242-1234567";
    Answers.Folders = {run, run + "\\Documents"};
    Answers.Files = {run + "\\Documents\\precious.txt"};
    Answers.Links = {run};
    EXPECT_TRUE(RemoveFolderTree(run.c_str()));
    EXPECT_TRUE(LinesStartingWith("ReadFolderNames").empty()) << Joined(Transcript);
    EXPECT_EQ(Joined(Transcript), Joined({"OpenEntry " + Quote(run), "DeleteOpenedEntry entry#1", "CloseHandle entry#1"}));
}

TEST(RemoveFolderTree, WhatCannotBeRemovedIsLoggedAndTheFolderStays) {
    Reset();
    LogName = Answers.RunLogName;
    const std::string run = "C:\\Temp\\OrvantaSetup-4242-1234567";
    Answers.Folders = {run};
    Answers.Files = {run + "\\in-use.dll", run + "\\setup.iss"};
    Answers.UndeletableFiles = {run + "\\in-use.dll"};
    EXPECT_FALSE(RemoveFolderTree(run.c_str()));
    EXPECT_EQ(Answers.Folders.count(run), 1u);
    EXPECT_EQ(Answers.Files.count(run + "\\setup.iss"), 0u);
    EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "Could not remove " + run + "\\in-use.dll"), LogLines.end());
    EXPECT_EQ(LinesStartingWith("DeleteOpenedEntry entry#1").size(), 0u) << "the folder not emptied is left";
}

// What a run ended by its deployment system, or by a power cut, left; and
// what the user's unelevated programs may have planted in his temporary
// folder, which an elevated administrator's run shares.
TEST(RemoveEarlierRunFolders, RemovesThoseOfSystemAndAdministratorsOnly_ALinkAsItself) {
    for (bool hasSystemTemp : {true, false}) {
        Reset();
        LogName = Answers.RunLogName;
        const std::string root = hasSystemTemp ? "C:\\Windows\\SystemTemp\\" : "C:\\Temp\\";
        if (hasSystemTemp) Answers.SystemTempFolder = root;
        const std::string left = root + "OrvantaSetup-11-22";
        const std::string byAdministrators = root + "OrvantaSetup-12-23";
        const std::string byThisUser = root + "OrvantaSetup-13-24";
        const std::string planted = root + "OrvantaSetup-33-44";
        const std::string unreadable = root + "OrvantaSetup-34-45";
        const std::string linked = root + "OrvantaSetup-7-8";
        const std::string plantedLink = root + "OrvantaSetup-9-9";
        const std::string notOurs = root + "OrvantaSetup-5-abc";
        const std::string log = root + "OrvantaSetup-20261218-101500.log";
        Answers.Folders = {left,    left + "\\_ISTMP1.DIR", byAdministrators, byThisUser, planted,
                           unreadable, linked,           notOurs,         linked + "\\behind", plantedLink,
                           plantedLink + "\\Documents"};
        Answers.Files = {left + "\\setup.iss", left + "\\_ISTMP1.DIR\\_INS5576._MP", planted + "\\x", log,
                         byThisUser + "\\y", plantedLink + "\\Documents\\precious.txt"};
        Answers.Links = {linked, plantedLink};
        Answers.Owners = {{left, "S-1-5-18"},
                          {byAdministrators, "S-1-5-32-544"},
                          {byThisUser, Answers.TokenUser},
                          {planted, "S-1-5-21-1-2-3-1005"},
                          {unreadable, ""},
                          {linked, "S-1-5-18"},
                          {plantedLink, Answers.TokenUser},
                          {notOurs, "S-1-5-18"}};
        RemoveEarlierRunFolders();
        const std::set<std::string> folders = {byThisUser, planted, unreadable, notOurs, plantedLink,
                                               plantedLink + "\\Documents"};
        EXPECT_EQ(Answers.Folders, folders) << root;
        EXPECT_EQ(Answers.Files, (std::set<std::string>{planted + "\\x", log, byThisUser + "\\y",
                                                        plantedLink + "\\Documents\\precious.txt"}))
            << root;
        for (const std::string& removed : {left, byAdministrators, linked}) {
            EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), "Removed an earlier run's " + removed), LogLines.end())
                << removed << "\n" << Joined(LogLines);
        }
        EXPECT_NE(std::find(LogLines.begin(), LogLines.end(),
                            "Left " + byThisUser + ", owned by " + Answers.TokenUser + ": no run's"),
                  LogLines.end())
            << Joined(LogLines);
        EXPECT_TRUE(LinesStartingWith("OpenEntry " + Quote(linked + "\\behind")).empty()) << "a link is not entered";
        EXPECT_TRUE(LinesStartingWith("OpenEntry " + Quote(plantedLink + "\\Documents")).empty());
        EXPECT_EQ(LinesStartingWith("OpenEntry").size(), LinesStartingWith("CloseHandle entry#").size());
    }
}

}  // namespace

// The files a run deletes, moves, copies or writes, each opened as itself: a
// link in place of the log, of an older log, of an evidence file or of the
// settings file is never followed, and never written through; a file with
// other names is written only where it is made anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "launcher/SharedGlobals.h"
#include "machinery/Run.h"
#include "machinery/StartFolder.h"
#include "platform/Files.h"
#include "platform/RunLog.h"
#include "roads/Roads.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;
using Platform::LogOpening;
using Lines = std::vector<std::string>;

namespace {

bool Logged(const std::string& line) { return std::find(LogLines.begin(), LogLines.end(), line) != LogLines.end(); }
bool StartsWithText(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }

// ---- The named log -------------------------------------------------------------

constexpr char GivenLog[] = "C:\\Logs\\Orvanta.log";
constexpr char Stranger[] = "S-1-5-21-1-2-3-1002";

struct NamedLog {
    LogOpening Opening;
    Platform::KernelHandle File = nullptr;
    std::string Problem;
};

NamedLog OpenNamed(const std::string& name) {
    NamedLog log;
    Platform::AnsiText problem;
    log.Opening = Platform::OpenNamedRunLogFile(name.c_str(), log.File, problem);
    log.Problem = problem.c_str();
    return log;
}

// What was at the log's name, and what became of it: appended to through its
// own handle, or made anew once the name was freed by deleting or moving what
// had it as itself, a link or a second name of another file too.
TEST(OpenNamedRunLogFile, AppendsToALaunchersOwnFileOnly_WhatElseHasTheNameGoesAsItself) {
    const std::string log = GivenLog;
    struct Case {
        const char* Situation;
        bool IsLink;
        bool HasOtherNames;
        const char* Owner;  // null: the run's
        std::uint64_t Size;
        LogOpening Opening;
        Lines Freed;  // after the look at the file to append to
    };
    const Lines deleted = {"CloseHandle entry#2", "OpenEntry " + Quote(log), "DeleteOpenedEntry entry#3",
                           "CloseHandle entry#3", "CreateNewFile " + Quote(log)};
    const Case cases[] = {
        {"a launcher's log", false, false, nullptr, 1024, LogOpening::Appended, {}},
        {"a link in the log's place", true, false, nullptr, 0, LogOpening::Replaced, deleted},
        {"a second name of another file", false, true, nullptr, 0, LogOpening::Unlinked, deleted},
        {"somebody else's file", false, false, Stranger, 0, LogOpening::Replaced, deleted},
        {"a launcher's log past its room", false, false, nullptr, Platform::LongestAppendedLog + 1, LogOpening::Moved,
         {"CloseHandle entry#2", "OpenEntry " + Quote(log), "RenameOpenedEntry " + Quote(log) + " " + Quote(log + ".old"),
          "CloseHandle entry#3", "CreateNewFile " + Quote(log)}},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Folders = {"C:\\Logs"};
        Answers.Files = {log};
        Answers.FileSizes[log] = row.Size;
        if (row.IsLink) Answers.Links = {log};
        if (row.HasOtherNames) Answers.HardLinked = {log};
        if (row.Owner != nullptr) Answers.Owners[log] = row.Owner;
        const NamedLog opened = OpenNamed(log);
        EXPECT_EQ(opened.Opening, row.Opening) << row.Situation;
        EXPECT_EQ(opened.Problem, "") << row.Situation;
        Lines expected = {"CreateDirectoryA \"C:\\Logs\" inherited", "OpenEntry \"C:\\Logs\" to read",
                          "OpenEntry " + Quote(log) + " to append", "GetTokenOwner"};
        expected.insert(expected.end(), row.Freed.begin(), row.Freed.end());
        expected.push_back("CloseHandle entry#1");  // the folder, held to the end
        EXPECT_EQ(Joined(Transcript), Joined(expected)) << row.Situation;
        // The log is written through a handle of the file opened to append to,
        // or of the new one: never through one of what had the name before.
        EXPECT_EQ(opened.File, HandleOf(row.Freed.empty() ? "entry#2" : "entry#4")) << row.Situation;
        EXPECT_EQ(Answers.Files.count(log), 1u) << row.Situation;
        EXPECT_TRUE(Answers.Links.empty()) << row.Situation << ": the link itself is gone";
        EXPECT_TRUE(Answers.HardLinked.empty()) << row.Situation << ": only this name of the other file";
    }
}

// A link where the older part goes is replaced as itself, never followed.
TEST(OpenNamedRunLogFile, TheOlderPartReplacesWhatHadItsNameAsItself) {
    Reset();
    const std::string log = GivenLog;
    Answers.Folders = {"C:\\Logs"};
    Answers.Files = {log, log + ".old"};
    Answers.Links = {log + ".old"};
    Answers.FileSizes[log] = Platform::LongestAppendedLog + 1;
    EXPECT_EQ(OpenNamed(log).Opening, LogOpening::Moved);
    EXPECT_EQ(Answers.Links.count(log + ".old"), 0u);
    EXPECT_EQ(Answers.Files, (std::set<std::string>{log, log + ".old"}));
}

// Each folder of the name below its root is opened as itself, made first
// where it is missing, while the one above it is held; one that is a link, or
// a junction, ends the look there: the log is not made, nor anything opened or
// made through it, and the problem names it. A name of no file cannot be the
// log either.
TEST(OpenNamedRunLogFile, MakesAndHoldsItsFoldersAndRefusesANameUnderALinkOrOfAFolder) {
    struct Case {
        const char* Situation;
        std::string Name;
        std::set<std::string> Folders;
        std::set<std::string> Links;
        LogOpening Opening;
        Lines Steps;  // CreateDirectoryA, OpenEntry and CloseHandle, in order
        std::string Problem;
        bool CanMakeFolders = true;
    };
    const std::string deep = "C:\\Logs\\Orvanta\\2002\\run.log";
    const auto made = [](const char* folder) { return "CreateDirectoryA " + Quote(folder) + " inherited"; };
    const auto opened = [](const std::string& folder) { return "OpenEntry " + Quote(folder) + " to read"; };
    const Case cases[] = {
        {"folders held down to the log's, those missing made inside them", deep, {"C:\\Logs"}, {}, LogOpening::Made,
         {made("C:\\Logs"), opened("C:\\Logs"), made("C:\\Logs\\Orvanta"), opened("C:\\Logs\\Orvanta"), "CloseHandle entry#1",
          made("C:\\Logs\\Orvanta\\2002"), opened("C:\\Logs\\Orvanta\\2002"), "CloseHandle entry#2",
          "OpenEntry " + Quote(deep) + " to append", "CloseHandle entry#3"},
         ""},
        {"the log's folder is a link", GivenLog, {"C:\\Logs"}, {"C:\\Logs"}, LogOpening::None,
         {made("C:\\Logs"), opened("C:\\Logs"), "CloseHandle entry#1"}, std::string(GivenLog) + ": C:\\Logs is a link"},
        {"a folder above it is a junction", deep, {"C:\\Logs", "C:\\Logs\\Orvanta"}, {"C:\\Logs\\Orvanta"},
         LogOpening::None,
         {made("C:\\Logs"), opened("C:\\Logs"), made("C:\\Logs\\Orvanta"), opened("C:\\Logs\\Orvanta"), "CloseHandle entry#1",
          "CloseHandle entry#2"},
         deep + ": C:\\Logs\\Orvanta is a link"},
        {"a folder of the log's name", GivenLog, {"C:\\Logs", GivenLog}, {}, LogOpening::None,
         {made("C:\\Logs"), opened("C:\\Logs"), "OpenEntry " + Quote(GivenLog) + " to append", "CloseHandle entry#1"},
         std::string(GivenLog) + ": error 5: Access is denied"},
        {"a folder that cannot be made", GivenLog, {}, {}, LogOpening::None, {made("C:\\Logs"), opened("C:\\Logs")},
         std::string(GivenLog) + ": error 2: The system cannot find the file specified", false},
        {"at a drive's root", "C:\\Orvanta.log", {}, {}, LogOpening::Made,
         {"OpenEntry \"C:\\Orvanta.log\" to append"}, ""},
        {"on a share: its folders below the share", "\\\\server\\logs$\\desks\\run.log", {"\\\\server\\logs$\\desks"}, {},
         LogOpening::Made,
         {made("\\\\server\\logs$\\desks"), opened("\\\\server\\logs$\\desks"),
          "OpenEntry \"\\\\server\\logs$\\desks\\run.log\" to append", "CloseHandle entry#1"},
         ""},
    };
    for (const Case& row : cases) {
        Reset();
        Answers.Folders = row.Folders;
        Answers.Links = row.Links;
        if (!row.CanMakeFolders) Answers.UnwritableFolders = {"C:\\"};
        const NamedLog log = OpenNamed(row.Name);
        EXPECT_EQ(log.Opening, row.Opening) << row.Situation;
        EXPECT_EQ(log.Problem, row.Problem) << row.Situation;
        Lines steps;
        for (const std::string& line : Transcript) {
            if (StartsWithText(line, "CreateDirectoryA ") || StartsWithText(line, "OpenEntry ") ||
                StartsWithText(line, "CloseHandle ")) {
                steps.push_back(line);
            }
        }
        EXPECT_EQ(Joined(steps), Joined(row.Steps)) << row.Situation;
        EXPECT_EQ(LinesStartingWith("CreateNewFile").size(), row.Opening == LogOpening::None ? 0u : 1u) << row.Situation;
        EXPECT_EQ(log.File == nullptr, row.Opening == LogOpening::None) << row.Situation;
    }
}

// ---- The older logs of the temporary folder --------------------------------------

constexpr char Temp[] = "C:\\Temp\\";
constexpr char OwnLog[] = "C:\\Temp\\OrvantaSetup-20261218-101500.log";

// Nineteen logs of the day before, which the folder keeps beside the run's own.
void ArrangeLatestLogs() {
    for (int second = 10; second < 29; ++second) {
        Answers.Files.insert(std::string(Temp) + "OrvantaSetup-20261217-1000" + std::to_string(second) + ".log");
    }
    Answers.Files.insert(OwnLog);
    LogName = OwnLog;
}

// Older than the nineteen: only a launcher's ordinary file of one name goes,
// with its evidence; a link, a second name of another file, a folder or
// somebody else's file of a log's name is left, each named in the log with
// why, and nothing is deleted through it.
TEST(DeleteOlderRunLogsIn, DeletesOnlyALaunchersOwnFileAndLeavesWhatElseHasALogsName) {
    Reset();
    ArrangeLatestLogs();
    const auto older = [](int second) { return std::string(Temp) + "OrvantaSetup-20261216-10000" + std::to_string(second) + ".log"; };
    const std::string own = older(0);
    const std::string link = older(1);
    const std::string linked = older(2);
    const std::string others = older(3);
    const std::string folder = older(4);
    Answers.Files.insert({own, own + ".setup.iss", own + ".setup.log", link, linked, others});
    Answers.Links = {link, own + ".setup.log"};
    Answers.HardLinked = {linked};
    Answers.Owners[others] = Stranger;
    Answers.Folders = {folder};
    const std::set<std::string> kept = [&] {
        std::set<std::string> files = Answers.Files;
        files.erase(own);
        files.erase(own + ".setup.iss");
        return files;
    }();

    Platform::DeleteOlderRunLogsIn(Temp, OwnLog);

    EXPECT_EQ(Answers.Files, kept) << "a link beside a log that goes is left too";
    EXPECT_EQ(Answers.Links, (std::set<std::string>{link, own + ".setup.log"}));
    EXPECT_EQ(Answers.Folders, (std::set<std::string>{folder}));
    Lines expected = {"Older log " + own + " deleted", "Older log's setup.iss deleted", "Older log's setup.log left: a link",
                      "Older log " + link + " left: a link", "Older log " + linked + " left: a file with other names",
                      "Older log " + others + " left: another's", "Older log " + folder + " left: a folder"};
    Lines logged = LogLines;
    std::sort(expected.begin(), expected.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(Joined(logged), Joined(expected));
    // Deleted only through the handle of what was looked at, opened as itself
    // to be removed.
    const Lines deletions = LinesStartingWith("DeleteOpenedEntry");
    ASSERT_EQ(deletions.size(), 2u) << Joined(Transcript);
    for (const std::string& deletion : deletions) {
        const auto at = std::find(Transcript.begin(), Transcript.end(), deletion);
        EXPECT_TRUE(StartsWithText(*(at - 1), "OpenEntry \"" + own)) << *(at - 1);
        EXPECT_EQ((at - 1)->find(" to "), std::string::npos) << *(at - 1);
    }
}

// ---- What a failed run keeps beside its log ------------------------------------------

// An earlier failure's evidence goes as itself, a link or a second name of
// another file too (the other file keeps what it holds); the run's own is a
// new file, never one written through what had the name.
TEST(KeepSetupEvidence, WhatHasAnEvidenceNameGoesAsItselfAndTheCopyIsANewFile) {
    Reset();
    LogName = OwnLog;
    const std::string run = "C:\\Temp\\OrvantaSetup-4242-1234567";
    const std::string iss = std::string(OwnLog) + ".setup.iss";
    const std::string log = std::string(OwnLog) + ".setup.log";
    Answers.Files = {run + "\\setup.iss", run + "\\setup.log", iss, log};
    Answers.Links = {iss};
    Answers.HardLinked = {log};

    RunRecord record;
    record.Folder = run.c_str();
    KeepSetupEvidence(record);

    for (const std::string& name : {iss, log}) {
        const auto opened = std::find(Transcript.begin(), Transcript.end(), "OpenEntry " + Quote(name));
        ASSERT_NE(opened, Transcript.end()) << name << "\n" << Joined(Transcript);
        EXPECT_TRUE(StartsWithText(*(opened + 1), "DeleteOpenedEntry ")) << name << ": a link is never entered";
        EXPECT_EQ(Answers.Files.count(name), 1u) << name;
    }
    EXPECT_TRUE(Answers.Links.empty());
    EXPECT_TRUE(Answers.HardLinked.empty());
    EXPECT_EQ(Joined(LinesStartingWith("CopyToNewFile")),
              Joined({"CopyToNewFile " + Quote(run + "\\setup.iss") + " " + Quote(iss),
                      "CopyToNewFile " + Quote(run + "\\setup.log") + " " + Quote(log)}));
    EXPECT_TRUE(LinesStartingWith("CopyIntoOpenedFile").empty());
    EXPECT_EQ(Joined(LogLines), Joined({"Removed " + iss + " (an earlier failure's)",
                                        "Removed " + log + " (an earlier failure's)", "Kept for reading: " + iss,
                                        "Kept for reading: " + log}));
}

// ---- The network settings and the medium's response file -----------------------------

// The installation's settings file is written only as itself, through the
// handle opened to write it; a link or a second name of another file is left
// as it is, and the log says so.
TEST(CopyNetworkSettings, WritesTheInstallationsFileOnlyAsItself) {
    const std::string source = "C:\\Setup\\orvanta7.net";
    const std::string target = "C:\\Orvanta 2002\\orvanta7.net";
    struct Case {
        const char* Situation;
        const char* Kind;  // of the installation's file: "", "file", "link", "linked", "folder"
        Lines Writes;      // the copies made
        std::string Logged;
    };
    const std::string copied = "Network settings: " + source + " copied to " + target;
    const Case cases[] = {
        {"none yet", "", {"CopyToNewFile " + Quote(source) + " " + Quote(target + ".part")}, copied},
        {"a file of its own", "file", {"CopyIntoOpenedFile " + Quote(source) + " " + Quote(target)}, copied},
        {"a link", "link", {}, "Network settings: " + target + " left: a link"},
        {"a second name of another file", "linked", {}, "Network settings: " + target + " left: a file with other names"},
        {"a folder of its name", "folder", {"CopyToNewFile " + Quote(source) + " " + Quote(target + ".part")},
         "Network settings: " + source + " could not be copied to " + target},
    };
    for (const Case& row : cases) {
        Reset();
        LogName = OwnLog;
        StartFolder = "C:\\Setup";
        EditionFolder = "C:\\Orvanta 2002";
        Answers.Files = {"C:\\Setup\\orvanta7.next", source};
        const std::string kind = row.Kind;
        if (kind == "file" || kind == "linked" || kind == "link") Answers.Files.insert(target);
        if (kind == "linked") Answers.HardLinked = {target};
        if (kind == "link") Answers.Links = {target};
        if (kind == "folder") Answers.Folders = {target};
        CopyNetworkSettings();
        Lines writes = LinesStartingWith("CopyToNewFile");
        const Lines into = LinesStartingWith("CopyIntoOpenedFile");
        writes.insert(writes.end(), into.begin(), into.end());
        EXPECT_EQ(Joined(writes), Joined(row.Writes)) << row.Situation;
        EXPECT_EQ(Joined(LogLines), Joined({row.Logged})) << row.Situation;
        EXPECT_EQ(LinesStartingWith("OpenEntry " + Quote(target) + " to write").size(), 1u) << row.Situation;
        // Only the copy made beside it goes, where it cannot take the name.
        EXPECT_EQ(LinesStartingWith("DeleteOpenedEntry").size(), kind == "folder" ? 1u : 0u) << row.Situation;
        EXPECT_EQ(Answers.Folders.count(target), kind == "folder" ? 1u : 0u) << row.Situation;
        EXPECT_EQ(Answers.Files.count(target + ".part"), 0u) << row.Situation << ": the copy beside it is left";
        EXPECT_EQ(Answers.Links.count(target), kind == "link" ? 1u : 0u) << row.Situation << ": a link is left";
    }
}

// A settings file or a response file that is a link on the medium is not
// read through it: nothing is copied, and the log says why.
TEST(CopyAsItself, ALinkOnTheMediumIsNeverRead) {
    Reset();
    LogName = OwnLog;
    StartFolder = "C:\\Setup";
    EditionFolder = "C:\\Orvanta 2002";
    Answers.Files = {"C:\\Setup\\orvanta7.next", "C:\\Setup\\orvanta7.net"};
    Answers.Links = {"C:\\Setup\\orvanta7.net"};
    CopyNetworkSettings();
    EXPECT_EQ(Answers.Files.count("C:\\Orvanta 2002\\orvanta7.net"), 0u);
    EXPECT_TRUE(Logged("Network settings: C:\\Setup\\orvanta7.net could not be copied to C:\\Orvanta 2002\\orvanta7.net"));

    // A link to a file is there by its name, as the file test sees it.
    Answers.Files.insert("C:\\Setup\\setup.iss");
    Answers.Links.insert("C:\\Setup\\setup.iss");
    EXPECT_EQ(CopyMediumResponseFile("C:\\Temp\\Run\\"), MediumCheck::ResponseFileUnreadable);
    EXPECT_EQ(Answers.Files.count("C:\\Temp\\Run\\setup.iss"), 0u);
    EXPECT_TRUE(Logged("Response file: C:\\Setup\\setup.iss could not be read (error 681)")) << Joined(LogLines);
}

}  // namespace

// The response file's entries, their order and the status texts between them.
#include <gtest/gtest.h>

#include "launcher/SharedGlobals.h"
#include "platform/IniFile.h"
#include "steps/Steps.h"
#include "tests/unit/support/ScriptedPlatform.h"

using namespace Scripted;

namespace {

using Lines = std::vector<std::string>;

Lines Written(const Lines& entries) {
    Lines lines;
    for (const std::string& entry : entries) {
        lines.push_back(entry.rfind("SetWindowTextA", 0) == 0 || entry.rfind("FlushIniFile", 0) == 0
                            ? entry
                            : "WriteIniString \"C:\\Setup\\setup.iss\" " + entry);
    }
    return lines;
}

TEST(WriteResponseFile, WritesTheEntriesForEachComponentCombination) {
    const Lines folders = {"[moi] moi=C:\\Old", "[AskDestPath-0] szPath=C:\\Old", "[SdComponentDialog-0] szDir=C:\\Old",
                           "[SdSetupType-0] szDir=C:\\Old", "SetWindowTextA [STATIC] \"Installing..\""};
    const Lines network = {"SetWindowTextA [STATIC] \"Upgrading Network installation..\""};
    const Lines flush = {"FlushIniFile \"C:\\Setup\\setup.iss\""};
    struct Case {
        bool Quorvel;
        bool NetworkTools;
        Lines Components;
    };
    const Case cases[] = {
        {false, false, {"[SdComponentDialog-0] Component-count=1", "[SdComponentDialog-0] Component-0=Orvanta Typing Tutor"}},
        {true, false,
         {"[SdComponentDialog-0] Component-1=Quorvel Technology", "[SdComponentDialog-0] Component-count=2",
          "[SdComponentDialog-0] Component-0=Orvanta Typing Tutor"}},
        {false, true,
         {"[SdComponentDialog-0] Component-1=Orvanta Manager and Network Tools", network[0],
          "[SdComponentDialog-0] Component-count=2", "[SdComponentDialog-0] Component-0=Orvanta Typing Tutor"}},
        {true, true,
         {"[SdComponentDialog-0] Component-1=Quorvel Technology",
          "[SdComponentDialog-0] Component-2=Orvanta Manager and Network Tools", network[0],
          "[SdComponentDialog-0] Component-count=3", "[SdComponentDialog-0] Component-0=Orvanta Typing Tutor"}},
    };
    for (const Case& row : cases) {
        Reset();
        StatusLabel = HandleOf("[STATIC]");
        EXPECT_TRUE(WriteResponseFile("C:\\Setup\\setup.iss", "C:\\Old", row.Quorvel, row.NetworkTools));
        Lines expected = folders;
        expected.insert(expected.end(), row.Components.begin(), row.Components.end());
        expected.insert(expected.end(), flush.begin(), flush.end());
        EXPECT_EQ(Joined(Transcript), Joined(Written(expected))) << row.Quorvel << row.NetworkTools;
    }
}

TEST(WriteResponseFile, WritesEmptyFolderValuesUnchanged) {
    Reset();
    WriteResponseFile("C:\\Setup\\setup.iss", "", false, false);
    EXPECT_EQ(Transcript[0], "WriteIniString \"C:\\Setup\\setup.iss\" [moi] moi=");
    EXPECT_EQ(Transcript[3], "WriteIniString \"C:\\Setup\\setup.iss\" [SdSetupType-0] szDir=");
}

TEST(WriteResponseFile, ARefusedWriteStopsAtItWithoutAFlush) {
    Reset();
    Answers.RefusedIniFiles = {"D:\\Setup\\setup.iss"};
    EXPECT_FALSE(WriteResponseFile("D:\\Setup\\setup.iss", "C:\\Old", true, true));
    EXPECT_EQ(Transcript.size(), 1u) << Joined(Transcript);
}

}  // namespace

// Setup outcome: whether a silent upgrade's setup installed the new edition,
// judged from the setup's process, its log and the new registration.
#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"
#include "texts/Texts.h"

using namespace Platform;

const char* SetupResultMeaning(int code) {
    for (const Engine::SetupResult& result : Engine::SetupResults) {
        if (result.Code == code) return result.Meaning;
    }
    return Engine::UnknownSetupResult;
}

AnsiText DescribeSetupResult(int code) {
    return "setup result " + DecimalText(code) + ": " + SetupResultMeaning(code);
}

bool ParseResultCode(const AnsiText& text, int& code) {
    std::size_t position = 0;
    const bool negative = text.size() > 0 && text[0] == '-';
    if (negative || (text.size() > 0 && text[0] == '+')) position = 1;
    if (position == text.size() || text.size() - position > 9) return false;
    int number = 0;
    for (; position < text.size(); ++position) {
        if (text[position] < '0' || text[position] > '9') return false;
        number = number * 10 + (text[position] - '0');
    }
    code = negative ? -number : number;
    return true;
}

// The log's time is only compared with its own time before the start: a log
// on a share carries the file server's clock, which may be far from ours.
bool ReadSetupResult(const SetupRun& run, int& code) {
    const char* logName = run.LogName.c_str();
    std::uint64_t written = 0;
    if (!GetFileLastWriteTime(run.LogName, written)) {
        WriteRunLog("Setup log ", logName, ": none");
        return false;
    }
    if (run.HadLog && written == run.LogTimeBefore) {
        WriteRunLog("Setup log ", logName, ": not written by this run");
        return false;
    }
    AnsiText value;
    if (!ReadIniString(run.LogName, Engine::SetupLogResultSection, Engine::SetupLogResultKey, value) ||
        !ParseResultCode(value, code)) {
        WriteRunLog("Setup log ", logName, ": no result code");
        return false;
    }
    WriteRunLog("Setup log ", logName, ": ResultCode=", DecimalText(code).c_str());
    return true;
}

namespace {

// The engine gives its result in its log, not in setup.exe's exit code: where
// the two disagree the log says which counts. Only a setup that has ended
// has an exit code of its own.
bool Judge(const SetupRun& run, bool needsResultCode, bool hasEnded, AnsiText& newFolder, AnsiText& reason) {
    int code = 0;
    const bool hasCode = ReadSetupResult(run, code);
    const std::uint32_t exitCode = hasEnded && hasCode ? GetExitCodeProcess(run.Setup.Process.Process) : 0;
    if (hasEnded && hasCode && (exitCode == 0) != (code == 0)) {
        WriteRunLog("Setup: exit code ", DecimalText(static_cast<std::int32_t>(exitCode)).c_str(), " against ResultCode=",
                    DecimalText(code).c_str(), ": the log and the registration decide");
    }
    const bool registered = IsEditionRegistered(Engine::CurrentEditionKey, newFolder);
    if (hasCode && code != 0) {
        reason = DescribeSetupResult(code);
    } else if (!registered) {
        reason = NotRegisteredAfterSetup;
    } else if (!hasCode && needsResultCode) {
        reason = "no result code in " + run.LogName;
    } else {
        return true;
    }
    return false;
}

}  // namespace

bool JudgeSetup(const SetupRun& run, bool needsResultCode, AnsiText& newFolder, AnsiText& reason) {
    return Judge(run, needsResultCode, false, newFolder, reason);
}

void LogOutcome(const char* road, const AnsiText& reason) {
    if (reason.empty()) {
        WriteRunLog("Outcome: ", road, " succeeded");
    } else {
        WriteRunLog("Outcome: ", road, " failed (", reason.c_str(), ")");
    }
}

bool HasSetupSucceeded(const SetupRun& run, bool needsResultCode, const char* road, AnsiText& newFolder,
                       AnsiText& reason) {
    const bool succeeded = Judge(run, needsResultCode, true, newFolder, reason);
    LogOutcome(road, reason);
    return succeeded;
}

Judgement JudgeDeskUpgrade(const SetupRun& run, AnsiText& newFolder, AnsiText& reason) {
    if (WaitForSingleObject(run.Setup.Process.Process, 0) == WaitTimeout) {
        WriteRunLog("Outcome: setup.exe still runs, not judged");
        return Judgement::NotJudged;
    }
    return HasSetupSucceeded(run, false, UpgradeRoad, newFolder, reason) ? Judgement::Succeeded : Judgement::Failed;
}

AnsiText BuildSetupFailureText(const AnsiText& reason, const AnsiText& logName) {
    AnsiText text = SetupFailureHead + reason + SetupFailureTail;
    if (!logName.empty()) text += SetupFailureDetails + logName;
    return text;
}

// Where the machine stands after a run that did not succeed: what is
// installed, the upgrade plan kept, and what the next run will do, read with
// the readers that the roads decide by.
#include "platform/Engine.h"
#include "platform/RunLog.h"
#include "steps/Steps.h"

using namespace Platform;

namespace {

void LogEdition(const char* title, const Registration& registration) {
    const bool hasFolder = registration.IsRegistered && !registration.Folder.empty();
    WriteRunLog("Now: ", title, registration.IsRegistered ? " is installed" : " is not installed",
                hasFolder ? " in " : nullptr, hasFolder ? registration.Folder.c_str() : nullptr);
}

// The next run of the same road takes the same decisions in the same order:
// an upgrade's plan first; at the desk the questions; unattended an installed
// Orvanta 2002 left as it is, then the previous edition's upgrade.
void LogNextRun(const RunRecord& run, const Registration& previous, const Registration& current, PlanState plan,
                const AnsiText& planFolder) {
    const bool isDesk = !run.IsUnattended();
    const char* action = "installs Orvanta 2002 afresh";
    const AnsiText* folder = &planFolder;
    if (run.Taken == Road::Removal) {
        action = current.IsRegistered ? "removes Orvanta 2002 from " : "nothing to remove";
        folder = current.IsRegistered ? &current.Folder : nullptr;
    } else if (plan == PlanState::Finished) {
        action = "finishes the upgrade in ";
    } else if (plan == PlanState::Usable) {
        action = "installs Orvanta 2002 into ";
    } else if (previous.IsRegistered && (isDesk || (!current.IsRegistered && previous.Fault == nullptr))) {
        action = "upgrades Orvanta 2001 in ";
        folder = &previous.Folder;
    } else {
        folder = nullptr;
        if (isDesk) {
            action = "runs the usual setup";
        } else if (current.IsRegistered) {
            action = "nothing: Orvanta 2002 is installed";
        } else if (plan == PlanState::Rejected) {
            action = "fails again: the plan cannot be used";
        } else if (previous.IsRegistered) {
            action = "fails again: Orvanta 2001's folder cannot be read";
        }
    }
    const char* parts = NetworkToolsInstalled ? " with the network tools" : nullptr;
    if (QuorvelInstalled) parts = NetworkToolsInstalled ? " with Quorvel and the network tools" : " with Quorvel";
    const bool asks = isDesk && folder != nullptr && plan != PlanState::Finished;
    WriteRunLog("Next run: ", asks ? "asks, then " : nullptr, action, folder != nullptr ? folder->c_str() : nullptr,
                plan == PlanState::Usable ? parts : nullptr);
}

}  // namespace

void LogWhereMachineStands(const RunRecord& run) {
    const Registration previous = ReadRegistration(Engine::PreviousEditionKey);
    const Registration current = ReadRegistration(Engine::CurrentEditionKey);
    AnsiText planFolder;
    const PlanState plan = FindUnfinishedUpgrade(run, planFolder);
    LogEdition(Engine::PreviousEditionTitle, previous);
    LogEdition(Engine::CurrentEditionTitle, current);
    const char* kept = planFolder.empty() ? "an upgrade plan without a folder is kept" : "an upgrade plan is kept for ";
    WriteRunLog("Now: ", plan == PlanState::None ? "no upgrade plan is kept" : kept, planFolder.c_str());
    LogNextRun(run, previous, current, plan, planFolder);
}

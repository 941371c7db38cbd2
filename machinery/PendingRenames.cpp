// Pending renames: the files that the system replaces or deletes at its next
// start, compared before the removal and at the end of an unattended run, so
// that a restart the setup left due is told.
#include "machinery/PendingRenames.h"
#include "platform/Registry.h"

#include <cstring>

using namespace Platform;

namespace {

constexpr char SessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char PendingRenamesValue[] = "PendingFileRenameOperations";

// One entry: a source name, then its target (empty for a deletion), both
// ending at a NUL or at the value's end.
struct Rename {
    const char* Source = "";
    const char* Target = "";
};

// The entry at the position, which then moves past it; false at the end. An
// empty source ends the list, as the terminator of a multi-string does.
bool NextRename(const AnsiText& value, std::size_t& position, Rename& rename) {
    if (position >= value.size()) return false;
    rename.Source = value.c_str() + position;
    const std::size_t sourceEnd = position + std::strlen(rename.Source);
    if (sourceEnd == position) return false;
    position = sourceEnd + 1;
    rename.Target = "";
    if (position < value.size()) {
        rename.Target = value.c_str() + position;
        position += std::strlen(rename.Target) + 1;
    }
    return true;
}

// How often the value holds the entry before the position.
int CountRenames(const AnsiText& value, std::size_t end, const Rename& rename) {
    int count = 0;
    std::size_t position = 0;
    Rename other;
    while (position < end && NextRename(value, position, other)) {
        if (std::strcmp(other.Source, rename.Source) == 0 && std::strcmp(other.Target, rename.Target) == 0) ++count;
    }
    return count;
}

}  // namespace

AnsiText ReadPendingRenames() { return ReadRegistryValueBytes(SessionManagerKey, PendingRenamesValue); }

int ReportNewRenames(const AnsiText& before, const AnsiText& after,
                     void (*report)(const char* source, const char* target)) {
    int added = 0;
    std::size_t position = 0;
    Rename rename;
    while (NextRename(after, position, rename)) {
        // The same entry several times: only the ones beyond the count before are new.
        if (CountRenames(after, position, rename) <= CountRenames(before, AnsiText::npos, rename)) continue;
        ++added;
        report(rename.Source, rename.Target);
    }
    return added;
}

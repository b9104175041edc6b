#pragma once

#include "parlo_app/crash/debug_log_ring.h"

#include <string>
#include <vector>

namespace parlo::crash {

// What a fatal-error handler needs, prepared while the process is healthy: a handler may only
// use calls that are safe in a signal handler, so nothing is formatted or allocated there.
struct FatalReportSetup {
    std::string folder;  // exists; reports are written here
    std::string header;  // the report's first lines: version, build, platform
    const DebugLogRing* log = nullptr;
};

// Writes a report for each fatal signal (Linux) or unhandled structured exception (Windows)
// and lets the process end as it would have. Installing again replaces the setup.
void installFatalHandlers(const FatalReportSetup& setup);
// Restores what was there before.
void uninstallFatalHandlers();
// The next fatal signal or exception writes no report (one was written for this failure
// already) and ends the process as it would have.
void suppressFatalReports();

// The calling thread's stack, innermost first, as readable as the platform allows; `skip`
// frames of the caller are left out.
std::vector<std::string> captureStack(int skip);

}  // namespace parlo::crash

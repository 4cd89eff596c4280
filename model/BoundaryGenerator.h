// Multipart boundaries: "\"----_=_NeXtPaRt_BoUnDaRy_<n>.<m>\"" from a per-thread generator
// seeded from the time, the thread and a process-wide counter, so two threads or two processes
// starting together do not make the same boundaries.
#pragma once

#include <string>

// The quoted boundary text, as the content-type put stores it.
std::string MakeQuotedBoundary();

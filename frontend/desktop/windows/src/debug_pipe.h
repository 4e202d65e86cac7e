#pragma once
// The pipe through which a renderer started with the start-up pause waits for a debugger: the
// renderer connects, sends its process id (4 bytes, little-endian) and waits; the browser shows
// the id in a message box and, once it is closed, answers "DEBUGGER_ATTACHED" (17 bytes). The
// pipe is a SOCK_SEQPACKET socket in the user's private folder; a peer of another user is
// refused.

#include <string>

namespace tovra {

inline constexpr const char kDebuggerAttached[] = "DEBUGGER_ATTACHED";
inline constexpr size_t kDebuggerAttachedLength = 17;

// "<private folder>/tovra_debug_pipe_<process id>_<thread id>"; empty without a private folder.
std::string debugPipeName();
// Builds the name and serves one client on a detached thread; returns the name (empty when the
// thread could not be started).
std::string startDebugPipe();
// Serves exactly one client, then ends.
void runDebugPipeServer(const std::string& name);
// Renderer side: connects, sends the process id and waits for the confirmation; true when it
// came.
bool waitForDebuggerThroughPipe(const std::string& name, unsigned processId);

}  // namespace tovra

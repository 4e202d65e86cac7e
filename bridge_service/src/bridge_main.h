#pragma once

#include <cstdint>

namespace bridge_service {

inline constexpr const char* kSingleInstanceMutexName = "Local\\TovraBridge_SingleInstance";

// The program: start sequence, then the server until a stop. Exceptions become exit code 1.
int BridgeMain(int argc, char** argv);
int RunBridge(int argc, char** argv);
int RunServer(int argc, char** argv);

// Clears the running flag and stops the registered server. Runs on the signal-watching thread
// (SIGINT and SIGTERM are blocked everywhere else and taken with sigwait), never inside an
// asynchronous signal handler.
void HandleTerminationSignal(int signalNumber);
// True when another bridge process holds the single-instance mutex; the first call that finds it
// free takes it for the life of the process.
bool IsAnotherInstanceRunning();

// Command line as RunServer reads it.
struct CommandLine {
  bool help = false;
  uint16_t port = 51551;
};
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace bridge_service

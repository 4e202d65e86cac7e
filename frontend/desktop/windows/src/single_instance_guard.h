#pragma once
// One browser process of the program per user. The first one holds a named mutex and listens on
// a Unix socket in the user's own state folder (mode 0700); a later start hands its whole
// command line to that socket and ends, and the running instance brings its main window to the
// front and opens a link found in it. CEF sub-processes pass through untouched.
//
// A record on the socket: a 4-byte tag, a 4-byte length (both little-endian) and the payload.
// The tag `VELQ` carries the command line as UTF-16 with its terminating NUL; the activation
// tag carries nothing. The receiver checks that the peer runs as the same user, caps a record
// at 64 KiB and answers one byte 1. The sender gives up after 5 s.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/src/named_mutex.h"
#include "platform/win/src/win_types.h"

namespace tovra {

inline constexpr uint32_t kForwardTag = 0x56454C51;   // 'VELQ'
inline constexpr uint32_t kActivateTag = 0x56454C41;  // 'VELA'
inline constexpr uint32_t kMaxForwardBytes = 64 * 1024;
inline constexpr int kForwardTimeoutMs = 5000;

class SingleInstanceGuard {
 public:
  enum Result : int { kInstance = 0, kForwarded = 1, kUnguarded = 2 };
  using CommandLineHandler = std::function<void(const std::u16string& commandLine)>;

  explicit SingleInstanceGuard(std::string appName);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // The process-wide guard of the program, named "Tovra".
  static SingleInstanceGuard& instance();

  int acquire();
  void setCommandLineHandler(CommandLineHandler handler) { handler_ = std::move(handler); }
  void release();

  // Serves waiting peers without blocking; called from the UI loop.
  void poll();
  int listenFd() const { return listenFd_; }

  const std::string& appName() const { return appName_; }
  std::string mutexName() const;
  // The socket; empty when the state folder is unavailable or the path is too long.
  std::string socketPath() const;

  // Sender side: the command line (UTF-16, NUL included) to the running instance; true when it
  // answered.
  bool forwardCommandLine(const std::u16string& commandLine) const;
  bool sendActivation() const;

 private:
  struct Peer;
  bool createMessageWindow();
  void destroyMessageWindow();
  bool sendRecord(uint32_t tag, const std::string& payload) const;
  // Returns false when the peer is done (answered or dropped).
  bool servePeer(Peer& peer);

  std::string appName_;
  int listenFd_ = -1;
  platform::NamedMutex mutex_;
  CommandLineHandler handler_;
  std::vector<std::unique_ptr<Peer>> peers_;
};

// The payload of a forwarded record as text: at most size / 2 units, ending at the first NUL.
std::u16string decodeForwardedCommandLine(const std::string& payload);
std::string encodeForwardedCommandLine(const std::u16string& commandLine);

// "<platform state folder>/instance", made with mode 0700 and refused unless it is a directory
// of this user; empty when unavailable. The program's sockets live there.
std::string userPrivateFolder();

// The main window that an activation brings to the front (set by the main window).
void setActivationTarget(HWND window);
// Takes a minimised window out of its minimised state.
void restoreWindow(HWND window);
// Shows, restores and focuses the activation target; false when there is none.
bool activateMainWindow();

}  // namespace tovra

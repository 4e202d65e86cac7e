#pragma once
// A real HTTPS server on the loopback interface for tests: `openssl s_server -HTTP` serving a
// temporary directory, with a certificate authority made for the test. In -HTTP mode each file
// holds the whole answer (status line, headers, body), so tests choose statuses and types; the
// -WWW mode would send only text/html or text/plain and answer a missing file with 200.
// The server takes one connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cef::test {

// Runs a program (no shell) in `dir` with its output discarded; returns its exit status.
inline int runProgram(const std::vector<std::string>& args, const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port that was free a moment ago.
inline int freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

inline bool loopbackAccepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

class LoopbackTlsServer {
 public:
  // Makes the authority and a server certificate for `hosts` below a new temporary directory and
  // starts the server; false when a step failed (openssl missing or refusing).
  bool start(const std::vector<std::string>& hosts) {
    namespace fs = std::filesystem;
    dir_ = fs::temp_directory_path() /
           ("tovra-tls-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "www");
    const std::string d = dir_.string();
    std::string san = "subjectAltName=";
    for (size_t i = 0; i < hosts.size(); ++i) san += (i ? ",DNS:" : "DNS:") + hosts[i];
    std::ofstream(dir_ / "ext.cnf") << san << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const std::vector<std::vector<std::string>> steps = {
        {"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         "ca.key",
         "-out",
         "ca.pem",
         "-days",
         "2",
         "-subj",
         "/CN=Tovra Test CA",
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         "server.key", "-out", "server.csr", "-subj", "/CN=" + hosts.front()},
        {"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
    };
    for (const auto& step : steps)
      if (runProgram(step, d) != 0) return false;
    port_ = freeLoopbackPort();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir((dir_ / "www").c_str()) != 0) _exit(126);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      std::string accept = "127.0.0.1:" + std::to_string(port_);
      execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", "../server.pem",
             "-key", "../server.key", "-HTTP", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      if (loopbackAccepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ~LoopbackTlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  int port() const { return port_; }
  std::string caFile() const { return (dir_ / "ca.pem").string(); }
  std::filesystem::path wwwDir() const { return dir_ / "www"; }

  // The answer to GET /<path>. Content-Length is the body's length, or `announced` when that is
  // 0 or more; -1 leaves it out.
  void put(const std::string& path, int status, const std::string& mime, const std::string& body,
           int64_t announced = -2) {
    std::ofstream out(wwwDir() / path, std::ios::binary);
    out << "HTTP/1.0 " << status << " answer\r\n";
    if (!mime.empty()) out << "Content-Type: " << mime << "\r\n";
    if (announced != -1)
      out << "Content-Length: " << (announced < 0 ? static_cast<int64_t>(body.size()) : announced) << "\r\n";
    out << "\r\n" << body;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace cef::test

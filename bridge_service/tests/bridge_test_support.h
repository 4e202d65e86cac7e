// Helpers shared by the bridge tests: temporary folders, the test TLS identity, a staged install
// of the built program, child processes and a small TLS client.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge_service/src/tcp_socket.h"

namespace bridge_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// bridge_state.json as the desktop program writes it: six CRLF lines, no line break at the end.
inline std::string StateFileText(const std::string& domain, const std::string& user, const std::string& exp) {
  return "{\r\n  \"domain\": \"" + domain + "\",\r\n  \"userID\": \"" + user +
         "\",\r\n  \"tokenExp\": " + exp + ",\r\n  \"lastUpdated\": \"2026-01-01T00:00:00Z\"\r\n}";
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tovra-bridge-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Holds an flock for its life (serialises tests across the processes that ctest runs at once).
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output (and standard error when the command redirects it)
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) r.output.append(buf, n);
  int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// Two test identities made once per build tree with the real openssl tool: "a" and "b" (for
// mismatched key and certificate). Each folder holds cert.pem, key.pem and key.b64.
struct TestIdentity {
  std::string dir;
  std::string certPath() const { return dir + "/cert.pem"; }
  std::string keyBase64() const { return ReadFile(dir + "/key.b64"); }
};

inline TestIdentity Identity(const std::string& name) {
  std::string base = std::string(TOVRA_BINARY_DIR) + "/bridge_service/test-tls";
  fs::create_directories(base);
  FileLock lock(base + "/.lock");
  TestIdentity id{base + "/" + name};
  if (!fs::exists(id.dir + "/key.b64") || fs::file_size(id.dir + "/key.b64") == 0) {
    RunCommand("bash " + Quote(std::string(TOVRA_SOURCE_DIR) + "/tools/bridge/make-test-key.sh") + " " +
               Quote(id.dir));
  }
  return id;
}

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string raw;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

inline HttpReply ParseReply(const std::string& raw) {
  HttpReply reply;
  reply.raw = raw;
  size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  std::istringstream lines(head);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (line.size() > 12) reply.status = std::atoi(line.c_str() + 9);
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t v = line.find_first_not_of(' ', colon + 1);
    reply.headers[name] = v == std::string::npos ? "" : line.substr(v);
  }
  return reply;
}

// curl with certificate checking against the test certificate; `extra` holds further options.
inline HttpReply Curl(const std::string& cert, uint16_t port, const std::string& target,
                      const std::string& extra = "") {
  CommandResult r = RunCommand("curl -sS -i --max-time 20 --cacert " + Quote(cert) + " " + extra + " " +
                               Quote("https://127.0.0.1:" + std::to_string(port) + target) + " 2>&1");
  return ParseReply(r.output);
}

// A raw TLS client (no certificate check) for sending exact bytes.
class TlsClient {
 public:
  ~TlsClient() { close(); }
  bool connect(uint16_t port, int maxVersion = 0) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    if (maxVersion) SSL_CTX_set_max_proto_version(ctx_, maxVersion);
    if (!tcp(port)) return false;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    return SSL_connect(ssl_) == 1;
  }
  bool tcp(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  bool send(const std::string& bytes) {
    return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // Everything until the server closes.
  std::string receiveAll() {
    std::string out;
    char buf[4096];
    int n;
    while ((n = SSL_read(ssl_, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int fd() const { return fd_; }
  void close() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
    ssl_ = nullptr;
    ctx_ = nullptr;
    fd_ = -1;
    ERR_clear_error();
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
};

// True when the server at `fd` closes the connection (or resets it) within `limit`.
inline bool ClosedByPeerWithin(int fd, std::chrono::seconds limit) {
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  char buf[256];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n == 0) return true;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// True while the server has neither closed nor reset the connection nor sent anything on it.
inline bool StillOpen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// The first of `needles` found in the process's writable memory (heap, stacks, anonymous and data
// mappings), or -1 when none is there.
inline int FindInProcessMemory(pid_t pid, const std::vector<std::string>& needles) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return -2;
  int found = -1;
  std::string line;
  std::string region;
  while (found < 0 && std::getline(maps, line)) {
    unsigned long long begin = 0, end = 0;
    char perms[8] = "";
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &begin, &end, perms) != 3 || perms[0] != 'r' ||
        perms[1] != 'w')
      continue;
    region.resize(end - begin);
    ssize_t n = ::pread(mem, region.data(), region.size(), static_cast<off_t>(begin));
    if (n <= 0) continue;
    std::string_view view(region.data(), static_cast<size_t>(n));
    for (size_t i = 0; i < needles.size() && found < 0; ++i)
      if (view.find(needles[i]) != std::string_view::npos) found = static_cast<int>(i);
  }
  ::close(mem);
  return found;
}

// A certificate for the key in `keyPemPath` whose validity ended yesterday.
inline bool WriteExpiredCertificate(const std::string& keyPemPath, const std::string& certPath) {
  FILE* in = std::fopen(keyPemPath.c_str(), "r");
  if (!in) return false;
  EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -2 * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), -86400);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_set_pubkey(cert, key);
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* out = std::fopen(certPath.c_str(), "w");
    ok = out && PEM_write_X509(out, cert) == 1;
    if (out) std::fclose(out);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  ERR_clear_error();
  return ok;
}

}  // namespace bridge_test

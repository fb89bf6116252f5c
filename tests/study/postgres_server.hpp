// A PostgreSQL server of a test's own, on 127.0.0.1 in a temporary folder.
#pragma once

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace velkor::testing {

// Debian keeps the server's programs off the PATH, one folder per version.
inline std::string ServerBinaries() {
  std::error_code error;
  for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::filesystem::path bin = version.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "postgres")) return bin.string();
  }
  return {};
}

inline int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// A server in a temporary folder on 127.0.0.1, stopped and removed when the
// test ends however it ends. initdb and postgres refuse to run as root, so
// as root they run as "nobody". A durable server syncs its log to disk as a
// study's server does (the benchmark); a test's does not need to.
class TestServer {
 public:
  explicit TestServer(bool durable = false) {
    bin_ = ServerBinaries();
    if (bin_.empty()) return;
    char pattern[] = "/tmp/velkor-pg-XXXXXX";
    folder_ = mkdtemp(pattern);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody) return;
      uid_ = nobody->pw_uid;
      gid_ = nobody->pw_gid;
      chown(folder_.c_str(), uid_, gid_);
    }
    const std::string data = folder_ + "/data";
    if (Wait(Start({bin_ + "/initdb", "-D", data, "-A", "trust", "-U", "velkor", "-E", "UTF8", "--no-sync",
                    "--no-instructions"})) != 0)
      return;
    port_ = FreePort();
    server_ = Start({bin_ + "/postgres", "-D", data, "-p", std::to_string(port_), "-c",
                     "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=", "-c",
                     durable ? "fsync=on" : "fsync=off"});
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = PQping(Conninfo().c_str()) == PQPING_OK;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~TestServer() {
    if (server_ > 0) {
      kill(server_, SIGINT);  // fast shutdown
      Wait(server_);
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool Absent() const { return bin_.empty(); }
  const std::string& Binaries() const { return bin_; }
  bool Ready() const { return ready_; }
  std::string Conninfo() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=velkor dbname=postgres connect_timeout=5";
  }

 private:
  pid_t Start(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (uid_ != 0 && (setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
      if (freopen((folder_ + "/server.log").c_str(), "a", stderr) == nullptr) _exit(126);
      dup2(STDERR_FILENO, STDOUT_FILENO);
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string bin_, folder_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  pid_t server_ = -1;
  bool ready_ = false;
};

}  // namespace velkor::testing

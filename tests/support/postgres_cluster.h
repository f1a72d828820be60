#pragma once
// A PostgreSQL cluster of a test's own: created in a temporary folder, listening on loopback on a
// free port (and on a socket in that folder), stopped and removed at the end. PostgreSQL will not
// run as root, so under root the cluster belongs to the `postgres` user that Debian's package
// makes; under anyone else, to that user.

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace relay::testing {

class PostgresCluster {
 public:
  static constexpr const char* BIN = "/usr/lib/postgresql/15/bin";

  // Why no cluster can be made here, or empty when one can.
  static std::string missing() {
    namespace fs = std::filesystem;
    for (const char* tool : {"initdb", "pg_ctl", "createdb"})
      if (!fs::exists(fs::path(BIN) / tool))
        return std::string("PostgreSQL 15 binaries not found in ") + BIN;
    if (::getuid() == 0 && !::getpwnam("postgres")) return "no postgres user to run PostgreSQL as";
    return {};
  }

  // `durable`: fsync as a production cluster does (for measurements); tests skip it.
  bool start(std::string& why, bool durable = false) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "tavro-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return (why = "cannot make a temporary folder", false);
    _dir = tmpl;
    if (::getuid() == 0) {
      const passwd* pg = ::getpwnam("postgres");
      if (!pg || ::chown(_dir.c_str(), pg->pw_uid, pg->pw_gid) != 0)
        return (why = "cannot give " + _dir + " to postgres", false);
      _as = "runuser -u postgres -- ";
    }
    if (!_run(std::string(BIN) + "/initdb -D " + _data() + " -A trust -U postgres" +
              (durable ? "" : " -N")))
      return (why = "initdb failed: " + _log(), false);
    for (int attempt = 0; attempt < 5; ++attempt) {
      _port = _free_port();
      std::string opts =
          "-p " + std::to_string(_port) + " -k " + _dir + " -c listen_addresses=127.0.0.1";
      if (!durable) opts += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
      if (_run(std::string(BIN) + "/pg_ctl -D " + _data() + " -l " + _dir + "/server.log -w -o \"" +
               opts + "\" start")) {
        _running = true;
        return true;
      }
    }
    why = "pg_ctl start failed: " + _log();
    return false;
  }

  ~PostgresCluster() {
    if (_running) _run(std::string(BIN) + "/pg_ctl -D " + _data() + " -m immediate -w stop");
    if (!_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(_dir, ec);
    }
  }

  // A new, empty database.
  bool create(const std::string& db) {
    return _run(std::string(BIN) + "/createdb -h 127.0.0.1 -p " + std::to_string(_port) +
                " -U postgres " + db);
  }
  std::string url(const std::string& db) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(_port) + "/" + db;
  }

 private:
  std::string _data() const { return _dir + "/data"; }
  bool _run(const std::string& cmd) {
    return std::system((_as + cmd + " >>" + _dir + "/tools.log 2>&1").c_str()) == 0;
  }
  std::string _log() const {
    std::ifstream in(_dir + "/tools.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int _free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(fd);
    return port;
  }

  std::string _dir;
  std::string _as;
  int _port = 0;
  bool _running = false;
};

}  // namespace relay::testing

#pragma once
// The server's TLS certificate, reloadable while it runs: `reload` reads the files again into a
// new context, and connections accepted from then on use it, while those already open keep the
// context they were accepted with until they end. A reload that fails keeps the old one.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace boost::asio::ssl {
class context;
}  // namespace boost::asio::ssl

namespace relay {

class TlsConfig {
 public:
  TlsConfig(std::string cert, std::string key) : _cert(std::move(cert)), _key(std::move(key)) {}
  // False with `error` set when the files cannot be used.
  bool reload(std::string& error);
  std::shared_ptr<boost::asio::ssl::context> current() const;

 private:
  const std::string _cert, _key;
  mutable std::mutex _mutex;
  std::shared_ptr<boost::asio::ssl::context> _ctx;
  // Contexts replaced by a reload stay alive: open connections still use them, and reloads are
  // rare enough that keeping them costs nothing.
  std::vector<std::shared_ptr<boost::asio::ssl::context>> _retired;
};

}  // namespace relay

#include "tls_config.h"

#include <boost/asio/ssl.hpp>

namespace relay {

namespace ssl = boost::asio::ssl;

bool TlsConfig::reload(std::string& error) {
  try {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    ctx->use_certificate_chain_file(_cert);
    ctx->use_private_key_file(_key, ssl::context::pem);
    std::lock_guard lock(_mutex);
    if (_ctx) _retired.push_back(std::move(_ctx));
    _ctx = std::move(ctx);
    return true;
  } catch (const boost::system::system_error& e) {
    error = "cannot load the TLS certificate or key: " + std::string(e.what());
    return false;
  }
}

std::shared_ptr<ssl::context> TlsConfig::current() const {
  std::lock_guard lock(_mutex);
  return _ctx;
}

}  // namespace relay

#include "tls_config.h"

#include <boost/asio/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace relay {

namespace ssl = boost::asio::ssl;

namespace {

// The whole file, or nullopt with `error` naming it and saying why the system refused it (a
// root-only key read by an unprivileged service fails here, as "Permission denied").
std::optional<std::string> read_pem(const std::string& what, const std::string& path,
                                    std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the TLS " + what + " " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "cannot read the TLS " + what + " " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return text;
}

// OpenSSL's reason ("no start line", "key values mismatch"), not Asio's "asio.ssl error".
std::string reason(const boost::system::error_code& ec) {
  if (ec.category() == boost::asio::error::get_ssl_category()) {
    if (const char* r = ::ERR_reason_error_string(static_cast<unsigned long>(ec.value()))) return r;
    return "not usable as PEM";
  }
  return ec.message();
}

// What is wrong with a PEM file that OpenSSL refused, in the operator's terms where the mistake
// is a common one (the two files swapped, a key with a pass phrase), else OpenSSL's reason.
std::string pem_problem(const std::string& text, bool key, const boost::system::error_code& ec) {
  auto has = [&](const char* s) { return text.find(s) != std::string::npos; };
  if (text.empty()) return "the file is empty";
  if (!has("-----BEGIN ")) return "no PEM block in it (no \"-----BEGIN\" line)";
  if (!key && !has("-----BEGIN CERTIFICATE-----"))
    return has("PRIVATE KEY-----") ? "it holds a private key, not a certificate"
                                   : "it holds no certificate";
  if (key && has("ENCRYPTED")) return "the key has a pass phrase: store it without one";
  if (key && !has("PRIVATE KEY-----"))
    return has("-----BEGIN CERTIFICATE-----") ? "it holds a certificate, not a private key"
                                              : "it holds no private key";
  return reason(ec);
}

}  // namespace

bool TlsConfig::reload(std::string& error) {
  const auto cert = read_pem("certificate", _cert, error);
  if (!cert) return false;
  const auto key = read_pem("key", _key, error);
  if (!key) return false;
  boost::system::error_code ec;
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                   ec);
  // A key with a pass phrase is refused instead of asking for it on a terminal nobody watches.
  if (!ec)
    ctx->set_password_callback(
        [](std::size_t, ssl::context::password_purpose) { return std::string(); }, ec);
  if (ec) {
    error = "cannot make a TLS context: " + reason(ec);
    return false;
  }
  ctx->use_certificate_chain(boost::asio::buffer(*cert), ec);
  if (ec) {
    error = "the TLS certificate " + _cert + " cannot be used: " + pem_problem(*cert, false, ec);
    return false;
  }
  ctx->use_private_key(boost::asio::buffer(*key), ssl::context::pem, ec);
  if (ec) {
    const std::string why = reason(ec);
    error = why.find("mismatch") != std::string::npos
                ? "the TLS key " + _key + " is not the key of the certificate " + _cert + ": " + why
                : "the TLS key " + _key + " cannot be used: " + pem_problem(*key, true, ec);
    return false;
  }
  std::lock_guard lock(_mutex);
  if (_ctx) _retired.push_back(std::move(_ctx));
  _ctx = std::move(ctx);
  return true;
}

std::shared_ptr<ssl::context> TlsConfig::current() const {
  std::lock_guard lock(_mutex);
  return _ctx;
}

}  // namespace relay

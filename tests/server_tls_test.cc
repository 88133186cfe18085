// The command service over HTTPS, with a certificate made for the test.

#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "server/http_service.hh"
#include "server_fakes.hh"
#include "support/temp_dir.hh"
#include "support/test_certificate.hh"

namespace tidemarrow::server::testing {
namespace {

namespace fs = std::filesystem;
using tidemarrow::testing::TempDir;
using tidemarrow::testing::write_file;

// Runs the command service over real TLS sockets on loopback, in front of a fake core. The fixture
// writes a self-signed certificate and key into its own temporary directory and fills the options;
// each test may still adjust the options or files before it starts a service from them. The
// service is local to the test, so it is gone before the core and directory it was started with.
// The tests cover a sign-in and its origin check, silent connections that hold workers, and a
// start refused for a bad key.
class TlsServiceTest : public ::testing::Test {
 protected:
  TlsServiceTest() {
    // EXPECT, not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow.
    EXPECT_TRUE(tidemarrow::testing::write_self_signed_certificate(dir_ / "cert.pem", dir_ / "key.pem"));
    // Port 0 lets the system pick a free port, so tests must ask the started service for the real
    // one.
    options_.port = 0;
    options_.data_dir = (dir_ / "data").string();
    options_.tls_cert = (dir_ / "cert.pem").string();
    options_.tls_key = (dir_ / "key.pem").string();
    options_.threads = 4;
  }

  FakeCore core_;
  TempDir dir_;
  ServeOptions options_;
};

TEST_F(TlsServiceTest, SignsInAndActsOverHttps) {
  Result<std::unique_ptr<HttpService>> service = HttpService::start(options_, core_.backend());
  ASSERT_TRUE(service.ok()) << service.error_text();
  EXPECT_EQ(service.value()->base_url(), "https://127.0.0.1:" + std::to_string(service.value()->port()));

  httplib::SSLClient client("localhost", service.value()->port());
  // The certificate is self-signed, so it serves as its own authority; verification can then stay
  // on.
  client.set_ca_cert_path(options_.tls_cert.c_str());
  client.enable_server_certificate_verification(true);
  const Answer login = answer_of(client.Post("/api/invoke/auth_login", R"({"login":"ann","password":"secret-ann"})",
                                             "application/json"));
  ASSERT_EQ(login.status, 200);
  ASSERT_FALSE(login.session_token.empty());

  const httplib::Headers same_origin = {
      {"Authorization", "Bearer " + login.session_token},
      {"Origin", "https://localhost:" + std::to_string(service.value()->port())},
  };
  const Answer me = answer_of(client.Post("/api/invoke/whoami", same_origin, "{}", "application/json"));
  EXPECT_EQ(me.body, ok("person-ann"));

  // The plain-HTTP origin of the same host is another origin.
  const httplib::Headers plain_origin = {
      {"Authorization", "Bearer " + login.session_token},
      {"Origin", "http://localhost:" + std::to_string(service.value()->port())},
  };
  // The token is the one that just worked, so the 403 comes from the scheme in Origin alone.
  EXPECT_EQ(answer_of(client.Post("/api/invoke/whoami", plain_origin, "{}", "application/json")).status, 403);
}

TEST_F(TlsServiceTest, AHandshakeNeverFinishedIsCutOffWhileOthersAreServed) {
  // Set before the start, which takes the options.
  options_.limits.request_time = std::chrono::seconds(1);
  Result<std::unique_ptr<HttpService>> service = HttpService::start(options_, core_.backend());
  ASSERT_TRUE(service.ok()) << service.error_text();
  const int port = service.value()->port();

  // Connections that never say a word, one for each worker but one.
  std::vector<int> silent;
  // Three of the four workers can be held, which leaves one for the logins below.
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    silent.push_back(fd);
  }
  httplib::SSLClient client("localhost", port);
  client.set_ca_cert_path(options_.tls_cert.c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(30, 0);
  for (int i = 0; i < 3; ++i) {
    const Answer login = answer_of(
        client.Post("/api/invoke/auth_login", R"({"login":"ann","password":"secret-ann"})", "application/json"));
    EXPECT_EQ(login.status, 200);
  }
  // Each silent one is closed by the service: its read sees the end.
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    // The wait of 20 s is far above the 1 s limit, so a slow machine does not fail the test.
    EXPECT_EQ(::poll(&p, 1, 20'000), 1);
    char byte = 0;
    // 0 is an orderly close and -1 a reset; either counts as cut off, a received byte does not.
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
  }
}

TEST_F(TlsServiceTest, AKeyThatDoesNotLoadStopsTheStart) {
  // Overwrites the good key at the path the options already name; the certificate stays valid, so
  // only the key can stop the start.
  write_file(dir_ / "key.pem", "not a key");
  const Result<std::unique_ptr<HttpService>> service = HttpService::start(options_, core_.backend());
  ASSERT_FALSE(service.ok());
  EXPECT_EQ(service.error_text(), "Could not load the TLS certificate or key");
}

}  // namespace
}  // namespace tidemarrow::server::testing

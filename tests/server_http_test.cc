// The command service over real HTTP on loopback: sessions, the viewer of
// each call, bad input, the Host and Origin guards, claims and the page.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "server/http_service.hh"
#include "server/answers/reply_encoding.hh"
#include "server/session_store.hh"
#include "server/session_token.hh"
#include "server_decoding.hh"
#include "server_fakes.hh"
#include "server_raw_connection.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

namespace fs = std::filesystem;
using tidemarrow::testing::file_mode;
using tidemarrow::testing::TempDir;
using tidemarrow::testing::write_file;

// Drives a running HttpService over loopback with a FakeCore as its backend. A ServiceTest sets
// options_, then calls start(), which lets the system pick a port; the request helpers read that
// port from service_, so they work only after it. sign_in() yields a token that later calls
// present, and the data folder outlives restart(), so sessions can be followed from one service to
// the next. PageTest adds a page folder to the same fixture. Raw sockets come in where an HTTP
// client library cannot produce the traffic, such as half a request.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ServiceTest : public ::testing::Test {
 protected:
  // Port 0 asks the system for a free port, so test runs side by side do not collide. The data
  // folder is only named here, not created.
  ServiceTest() {
    options_.port = 0;
    options_.data_dir = (dir_ / "data").string();
    options_.threads = 8;
  }

  // Options and backend are handed over here, so a test changes options_ before this call. The
  // real port is known only afterwards, through service_->port(), because options_.port stays 0.
  void start() {
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, core_.backend());
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }
  void restart() {
    // The old service is gone before the new one opens the data folder, so what the new one knows
    // of sessions comes from the file. core_ stays, with its accounts and counters. The port may
    // change, which is why clients are built per call.
    service_.reset();
    start();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", service_->port());
    c.set_read_timeout(30, 0);
    // Sends small writes at once; otherwise they can wait for the peer's acknowledgement and slow
    // down tests that make many short calls.
    c.set_tcp_nodelay(true);
    return c;
  }
  // Each call has a client of its own, so no connection state carries over between calls. A test
  // that needs an unusual Authorization header leaves token empty and passes the header itself.
  Answer call(const std::string& name, const std::string& body = "{}", const std::string& token = "",
              httplib::Headers headers = {}) {
    httplib::Client c = client();
    return invoke(c, name, body, token, std::move(headers));
  }
  std::string sign_in(const std::string& login) {
    // The fake accounts' passwords follow from the login: ann signs in with secret-ann.
    const Answer a = call("auth_login", nlohmann::json{{"login", login}, {"password", "secret-" + login}}.dump());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body["ok"]["login"], login);
    return a.session_token;
  }
  // The Origin a browser would send for a page of this service: plain http, because these tests
  // set no certificate, and with the port, because it is not the default one.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(service_->port()); }

  // Members are destroyed in reverse order, so service_ goes first, while the core behind it and
  // the folder it writes to still exist. Keep it declared last.
  FakeCore core_;
  TempDir dir_;
  ServeOptions options_;
  std::unique_ptr<HttpService> service_;
};

// ---- sessions ------------------------------------------------------------------

TEST_F(ServiceTest, SignInAnswersATokenWhoseCallsActAsThatPerson) {
  start();
  const std::string token = sign_in("ann");
  EXPECT_TRUE(looks_like_session_token(token)) << token;

  const Answer me = call("whoami", "{}", token);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body, ok("person-ann"));
  EXPECT_EQ(call("whoami_async", "{}", token).body, ok("person-ann"));
  // Each call has the service's context: no window, the backend's clock.
  EXPECT_EQ(call("call_context", "{}", token).body, ok("service|no window|1767225600000"));
}

TEST_F(ServiceTest, TheWarmUpRunsOnceOnItsOwnThreadAndTheStopWaitsForIt) {
  std::atomic<int> runs{0};
  // Stays 0 until start has returned. The warm-up may begin before that, and takes 0 to mean that
  // it should wait and not connect yet.
  std::atomic<int> port{0};
  std::atomic<bool> finished{false};
  ServiceBackend backend = core_.backend();
  // The warm-up lasts until the stop has closed the listening socket, so it
  // is still running when the calls below are answered and when stop() is
  // called; a stop that did not wait for it would return before it ends.
  backend.warm_up = [&] {
    ++runs;
    // A time limit, so that a stop which never closed the socket would fail the test instead of
    // hanging it.
    const auto give_up = Clock::now() + kPatience;
    while (Clock::now() < give_up && (port == 0 || RawConnection(port).connected())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // True only if the loop ended because connecting failed; running out of time leaves it false.
    finished = Clock::now() < give_up;
  };
  // Started by hand because start() would pass the core's unchanged backend.
  Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, std::move(backend));
  ASSERT_TRUE(started.ok()) << started.error_text();
  service_ = std::move(started).value();
  port = service_->port();
  // Calls are answered while it runs.
  EXPECT_EQ(call("auth_session").status, 200);
  // The stop has to close the listening socket before it waits for the warm-up. The other way
  // round the loop would run to its time limit and finished would stay false.
  service_->stop();
  EXPECT_TRUE(finished);
  EXPECT_EQ(runs, 1);
}

TEST_F(ServiceTest, AWrongPasswordIsTheCommandsErrorAndOpensNoSession) {
  start();
  const Answer a = call("auth_login", R"({"login":"ann","password":"nope"})");
  // The command ran and said no, so the status is 200 and the refusal is in the body.
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, error("Wrong email or password"));
  EXPECT_EQ(a.session_token, "");
  // The sessions file is not created by a failed sign-in.
  EXPECT_FALSE(fs::exists(fs::path(options_.data_dir) / "sessions.json"));
}

TEST_F(ServiceTest, CommandsNeedALiveSession) {
  start();
  const std::string token = sign_in("ann");
  // In order: no header, a token of the right length that was never issued, a malformed one, a
  // live token under the wrong scheme, and a live token with no scheme. All get the same status
  // and text, so the answer does not tell which of these was the matter.
  const std::vector<httplib::Headers> refused = {
      {},
      {{"Authorization", "Bearer " + std::string(64, 'a')}},
      {{"Authorization", "Bearer not-a-token"}},
      {{"Authorization", "Basic " + token}},
      {{"Authorization", token}},
  };
  for (const httplib::Headers& headers : refused) {
    const Answer a = call("whoami", "{}", "", headers);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, error("Not signed in"));
  }
  // The scheme's case does not matter.
  EXPECT_EQ(call("whoami", "{}", "", {{"Authorization", "bearer " + token}}).body, ok("person-ann"));
}

TEST_F(ServiceTest, TheSessionCommandAnswersNullWithoutASessionAndRunsWithOne) {
  start();
  const Answer anonymous = call("auth_session");
  EXPECT_EQ(anonymous.status, 200);
  EXPECT_EQ(anonymous.body, ok(nullptr));
  // A token of the right length that belongs to no session counts as no session here, where other
  // commands would answer 401.
  EXPECT_EQ(call("auth_session", "{}", std::string(64, 'f')).body, ok(nullptr));
  EXPECT_EQ(call("auth_session", "{}", sign_in("bob")).body, ok("session of person-bob"));
}

TEST_F(ServiceTest, ClientErrorReportsAreTakenBeforeSignInLimitedPerAddressAndPerSession) {
  start();
  const std::string report = R"({"message":"render failed"})";
  const auto report_from = [&](const std::string& from, const std::string& body, const std::string& token = "") {
    httplib::Client c = client();
    c.set_interface(from);
    return invoke(c, "log_client_error", body, token);
  };
  const nlohmann::json too_many = error("Too many error reports: try again in a minute");

  // The sign-in screen's reports: 60 a minute from one address.
  for (int i = 0; i < 60; ++i) {
    const Answer a = report_from("127.0.0.1", report);
    ASSERT_EQ(a.status, 200) << i;
    ASSERT_EQ(a.body, ok(nullptr)) << i;
  }
  // The 61st report from this address. It is refused before it reaches the core, whose counter
  // stays at 60.
  const Answer over = report_from("127.0.0.1", report);
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.body, too_many);
  EXPECT_EQ(core_.client_errors, 60);

  // Another address has its own allowance; a report without a session is
  // bounded in size, and one past the bound is refused without being
  // counted.
  const std::string largest = nlohmann::json{{"message", std::string(64 * 1024 - 20, 'x')}}.dump();
  // The JSON around the text takes 14 characters, so largest has 65536 - 20 + 14 = 65530 bytes and
  // is within the bound. too_large carries the full 65536 characters and comes to 65550.
  ASSERT_LE(largest.size(), 64u * 1024);
  const std::string too_large = nlohmann::json{{"message", std::string(64 * 1024, 'x')}}.dump();
  const Answer refused = report_from("127.0.0.2", too_large);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, error("Error report too large"));
  EXPECT_EQ(core_.client_errors, 60);
  EXPECT_EQ(report_from("127.0.0.2", largest).body, ok(nullptr));
  EXPECT_EQ(core_.client_errors, 61);

  // A session counts apart from its address, with its own 60 a minute.
  const std::string ann = sign_in("ann");
  for (int i = 0; i < 60; ++i) {
    const Answer a = report_from("127.0.0.1", report, ann);
    ASSERT_EQ(a.status, 200) << i;
    ASSERT_EQ(a.body, ok(nullptr)) << i;
  }
  EXPECT_EQ(report_from("127.0.0.1", report, ann).status, 429);
  // 60 from the first address, 1 from the second and 60 from the session; the refused ones add
  // nothing.
  EXPECT_EQ(core_.client_errors, 121);
  // Another session has its own allowance, its reports are not bounded by
  // the size for strangers, and the limited one may still work.
  EXPECT_EQ(report_from("127.0.0.1", too_large, sign_in("bob")).body, ok(nullptr));
  // Running out of error reports limits only that command, not the session.
  EXPECT_EQ(call("whoami", "{}", ann).body, ok("person-ann"));
  EXPECT_EQ(core_.client_errors, 122);
  // Other commands still need a session.
  EXPECT_EQ(call("whoami").status, 401);
}

TEST_F(ServiceTest, EachCallKnowsTheClientsAddress) {
  start();
  const std::string token = sign_in("ann");
  EXPECT_EQ(call("client_address", "{}", token).body, ok("127.0.0.1"));
  httplib::Client other("127.0.0.1", service_->port());
  other.set_interface("127.0.0.2");
  EXPECT_EQ(invoke(other, "client_address", "{}", token).body, ok("127.0.0.2"));
}

TEST_F(ServiceTest, LogoutEndsTheSessionItIsSentWith) {
  start();
  const std::string ann = sign_in("ann");
  // A second sign-in opens a second session and leaves the first one alone.
  const std::string ann_elsewhere = sign_in("ann");

  EXPECT_EQ(call("auth_logout", "{}", ann).body, ok(nullptr));
  EXPECT_EQ(call("whoami", "{}", ann).status, 401);
  // The ended token no longer counts, so a repeated logout is refused like other commands, not
  // answered with null.
  EXPECT_EQ(call("auth_logout", "{}", ann).status, 401);
  // A session of the same account on another client goes on.
  EXPECT_EQ(call("whoami", "{}", ann_elsewhere).body, ok("person-ann"));

  // The logout must have reached the file as well, or the ended session would come back with the
  // new service.
  restart();
  EXPECT_EQ(call("whoami", "{}", ann).status, 401);
  EXPECT_EQ(call("whoami", "{}", ann_elsewhere).body, ok("person-ann"));
}

TEST_F(ServiceTest, TwoPeopleInterleavedEachSeeTheirOwnViewer) {
  start();
  const std::string ann = sign_in("ann");
  const std::string bob = sign_in("bob");
  std::atomic<int> wrong{0};
  // Each person keeps one connection and alternates between two commands while the other does the
  // same. A viewer remembered by a worker thread instead of by the call would show up as the other
  // person's name. Mismatches are only counted here and checked once both threads have ended.
  auto run = [&](const std::string& token, const std::string& person) {
    httplib::Client c = client();
    c.set_keep_alive(true);
    for (int i = 0; i < 40; ++i) {
      const Answer a = invoke(c, i % 2 == 0 ? "whoami" : "whoami_async", "{}", token);
      if (a.body != ok(person)) ++wrong;
    }
  };
  std::thread a(run, ann, "person-ann");
  std::thread b(run, bob, "person-bob");
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(ServiceTest, SessionsSurviveARestartAndTheFileHoldsOnlyHashes) {
  start();
  const std::string ann = sign_in("ann");
  const std::string bob = sign_in("bob");
  restart();
  EXPECT_EQ(call("whoami", "{}", ann).body, ok("person-ann"));
  EXPECT_EQ(call("whoami", "{}", bob).body, ok("person-bob"));

  // Both modes leave access to the owner alone: read and write on the file, and entry to the
  // folder.
  const fs::path file = fs::path(options_.data_dir) / "sessions.json";
  EXPECT_EQ(file_mode(file), 0600);
  EXPECT_EQ(file_mode(options_.data_dir), 0700);
  const std::string text = read_text(file);
  EXPECT_EQ(text.find(ann), std::string::npos);
  EXPECT_EQ(text.find(bob), std::string::npos);
  // The file holds the token's SHA-256 in hex and the login, so a session can be found again from
  // the token a client sends, while the file by itself gives no usable token.
  EXPECT_NE(text.find(sha256_hex(ann)), std::string::npos);
  EXPECT_NE(text.find("\"ann\""), std::string::npos);
}

TEST_F(ServiceTest, AnAccountThatIsGoneEndsItsSessions) {
  start();
  const std::string bob = sign_in("bob");
  // The account goes away in the core without the service being told, so the next call has to find
  // out by itself.
  core_.accounts().remove("bob");
  // Having a stored session is not enough: its account must still exist at the time of the call.
  EXPECT_EQ(call("whoami", "{}", bob).status, 401);
  EXPECT_EQ(call("auth_session", "{}", bob).body, ok(nullptr));
  // The session is also removed from the file, not just refused.
  EXPECT_EQ(read_text(fs::path(options_.data_dir) / "sessions.json").find(sha256_hex(bob)), std::string::npos);
}

TEST_F(ServiceTest, AnUnreadableSessionsFileStopsTheStartAndIsKept) {
  // No service has run yet, so the test has to create the folder itself.
  fs::create_directories(options_.data_dir);
  const fs::path file = fs::path(options_.data_dir) / "sessions.json";
  // Cut off inside the array, as an interrupted write might leave it.
  write_file(file, "{\"sessions\": [");
  const Result<std::unique_ptr<HttpService>> started = HttpService::start(options_, core_.backend());
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error_text().find("sessions.json is not a sessions file"), std::string::npos);
  // Going on with an empty list would mean signing everybody out at the next write. The start
  // fails instead and leaves the bytes as they were.
  EXPECT_EQ(read_text(file), "{\"sessions\": [");
}

TEST_F(ServiceTest, APortInUseIsReportedNotTakenOver) {
  start();
  ServeOptions second = options_;
  // The port actually bound is needed here, because options_ still holds 0. The separate data
  // folder below leaves the port as the only thing the two services compete for.
  second.port = service_->port();
  second.data_dir = (dir_ / "other").string();
  const Result<std::unique_ptr<HttpService>> taken = HttpService::start(second, core_.backend());
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error_text(), "Could not listen on 127.0.0.1:" + std::to_string(service_->port()));
  // The failed second start has not disturbed the first service.
  EXPECT_EQ(call("auth_session").body, ok(nullptr));
}

// ---- bad input -------------------------------------------------------------------

TEST_F(ServiceTest, BadRequestsAreRefusedClearlyAndTheServiceGoesOn) {
  start();
  const std::string token = sign_in("ann");
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    std::string content_type;
    int status;
    nlohmann::json reply;
  };
  // The status shows how far a request got. A wrong content type gives 415, an unusable body 400,
  // an unknown route or command 404. Once the command is found, its argument errors and its own
  // errors come with 200. A name with a dot is no command name at all, so it gets the general Not
  // found. The last case also shows that an empty body is accepted.
  const std::vector<Case> cases = {
      {"malformed JSON", "/api/invoke/echo", "{\"text\":", "application/json", 400,
       error("Request body is not valid JSON")},
      {"not an object", "/api/invoke/echo", "[\"text\"]", "application/json", 400,
       error("Request body must be a JSON object")},
      {"form content", "/api/invoke/echo", "text=hi", "application/x-www-form-urlencoded", 415,
       error("Content-Type must be application/json")},
      {"plain text", "/api/invoke/echo", "{\"text\":\"hi\"}", "text/plain", 415,
       error("Content-Type must be application/json")},
      {"unknown command", "/api/invoke/no_such_command", "{}", "application/json", 404,
       error("Command no_such_command not found")},
      {"unknown route", "/api/other", "{}", "application/json", 404, error("Not found")},
      {"no command name", "/api/invoke/", "{}", "application/json", 404, error("Not found")},
      {"name with a dot", "/api/invoke/who.ami", "{}", "application/json", 404, error("Not found")},
      {"argument error", "/api/invoke/echo", "{}", "application/json", 200,
       error("invalid args `text` for command `echo`: command echo missing required key text")},
      {"command error", "/api/invoke/fail", "", "application/json; charset=utf-8", 200, error("This slot is locked")},
  };
  for (const Case& c : cases) {
    httplib::Client cl = client();
    // Posted directly, because the cases vary the path and the content type.
    const Answer a = answer_of(cl.Post(c.path.c_str(), auth, c.body, c.content_type.c_str()));
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.body, c.reply) << c.what;
    // A good call follows each bad one, so a case that damages the service is named in the
    // failure.
    EXPECT_EQ(call("echo", R"({"text":"still here"})", token).body, ok("still here")) << c.what;
  }

  httplib::Client cl = client();
  // The path is that of a real command, but commands answer to POST only.
  const Answer get = answer_of(cl.Get("/api/invoke/whoami", auth));
  EXPECT_EQ(get.status, 404);
  EXPECT_EQ(get.body, error("Not found"));
}

TEST_F(ServiceTest, BodiesAreCappedAtEightMebibytesHoweverTheyArrive) {
  start();
  const std::string token = sign_in("ann");
  // The JSON around the text takes 11 characters, so fits has 8388544 + 11 = 8388555 bytes, 53
  // below the cap of 8388608. over adds 128 more and has 8388683, which is 75 above it.
  const std::string text(8 * 1024 * 1024 - 64, 'x');
  // Plain 'x's need no escaping: the bodies are written by hand.
  const std::string fits = R"({"text":")" + text + R"("})";
  // This command answers with the text's size, so the reply to the largest accepted body stays
  // small.
  EXPECT_EQ(call("length", fits, token).body, ok(text.size()));

  const std::string over = R"({"text":")" + text + std::string(128, 'y') + R"("})";
  const Answer sized = call("echo", over, token);
  EXPECT_EQ(sized.status, 413);
  EXPECT_EQ(sized.body, error("Request body too large"));

  // Without a length (chunked) the cap still holds.
  httplib::Client cl = client();
  const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
  // A content provider without a length makes the client send the body in chunks, so the service
  // cannot refuse it by its Content-Length and has to count as it reads.
  auto chunked = cl.Post(
      "/api/invoke/echo", auth,
      [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= over.size()) {
          sink.done();
          return true;
        }
        // The pieces are 64 KiB: 128 of them reach the cap exactly, and the last one brings the 75
        // bytes that go over it.
        const std::size_t n = std::min<std::size_t>(64 * 1024, over.size() - offset);
        return sink.write(over.data() + offset, n);
      },
      "application/json");
  if (chunked) {  // the service may close before the last chunk is sent
    EXPECT_EQ(chunked->status, 413);
  }
  EXPECT_EQ(call("echo", R"({"text":"still here"})", token).body, ok("still here"));
}

TEST_F(ServiceTest, LargeRepliesAreCompressedWhenTheClientAcceptsIt) {
  start();
  const std::string token = sign_in("ann");
  const std::string large(kCompressAboveBytes, 'x');  // with its framing, just over the limit
  const std::string small(1000, 'y');
  struct Case {
    std::string text;
    std::string accept;
    std::optional<std::string> coding;
  };
  // zstd is preferred where both codings are accepted, even if gzip is listed first. A weight of
  // q=0 excludes a coding. br is not on offer, so a client that accepts only br gets plain text,
  // as does a client with an empty header. A short reply stays plain whatever is accepted.
  const std::vector<Case> cases = {
      {large, "br, gzip", "gzip"},
      {large, "gzip, deflate, br, zstd", "zstd"},
      {large, "zstd;q=0, gzip;q=0.5", "gzip"},
      {large, "gzip;q=0, zstd;q=0", std::nullopt},
      {large, "br", std::nullopt},
      {large, "", std::nullopt},
      {small, "gzip, zstd", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.text.size()) + " bytes, Accept-Encoding: " + c.accept;
    httplib::Client raw = client();
    raw.set_decompress(false);  // the bytes as they came
    // Always sent: without one the client asks for gzip and br of its own.
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}, {"Accept-Encoding", c.accept}};
    auto r = raw.Post("/api/invoke/echo", headers, nlohmann::json{{"text", c.text}}.dump(), "application/json");
    ASSERT_TRUE(r) << label;
    EXPECT_EQ(r->status, 200) << label;
    // Sent on plain replies too: the same request with another Accept-Encoding might be answered
    // differently, and a cache has to know.
    EXPECT_EQ(r->get_header_value("Vary"), "Accept-Encoding") << label;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << label;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << label;
    const std::string expected = nlohmann::json{{"ok", c.text}}.dump();
    if (!c.coding) {
      EXPECT_FALSE(r->has_header("Content-Encoding")) << label;
      EXPECT_EQ(r->body, expected) << label;
      continue;
    }
    EXPECT_EQ(r->get_header_value("Content-Encoding"), *c.coding) << label;
    // A run of one letter shrinks to very little, so a tenth is a loose bound that does not depend
    // on the compression level.
    EXPECT_LT(r->body.size(), expected.size() / 10) << label;
    EXPECT_EQ(*c.coding == "gzip" ? gunzip(r->body) : unzstd(r->body), expected) << label;
  }
}

TEST_F(ServiceTest, OnlyTheClientsOwnAcceptEncodingCounts) {
  start();
  const std::string token = sign_in("ann");
  // Twice the limit, so the reply's size cannot be what keeps it plain.
  const std::string large(2 * kCompressAboveBytes, 'x');
  httplib::Client raw = client();
  raw.set_decompress(false);
  // The name the service keeps the header under while the library works.
  const httplib::Headers headers = {{"Authorization", "Bearer " + token},
                                    {"Accept-Encoding", "identity"},
                                    {"X-Set-Aside-Accept-Encoding", "gzip"}};
  auto r = raw.Post("/api/invoke/echo", headers, nlohmann::json{{"text", large}}.dump(), "application/json");
  ASSERT_TRUE(r);
  // The client asked for identity. A gzip reply would mean that a header sent from outside had
  // been taken for the service's own saved value.
  EXPECT_FALSE(r->has_header("Content-Encoding"));
  const std::string expected = nlohmann::json{{"ok", large}}.dump();
  EXPECT_EQ(r->body, expected);
}

TEST_F(ServiceTest, ACrossOriginReplyVariesByOriginAndEncoding) {
  options_.allowed_origins = {"tidemarrow://app"};
  start();
  const std::string token = sign_in("ann");
  const Answer a = call("echo", R"({"text":"hi"})", token, {{"Origin", "tidemarrow://app"}});
  EXPECT_EQ(a.body, ok("hi"));
  // One header names both, because the allowed origin in the reply depends on who asks just as the
  // coding does.
  EXPECT_EQ(a.headers.find("Vary")->second, "Origin, Accept-Encoding");
}

// The caller owns the returned descriptor and has to close it. On failure the result is -1 with
// nothing left open.
int connect_raw(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(ServiceTest, ASlowOrBrokenClientDoesNotHoldUpOthers) {
  start();
  const std::string token = sign_in("ann");
  // Half a request, then silence: each holds one worker until its timeout.
  const std::string partial = "POST /api/invoke/whoami HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              "Content-Length: 100\r\n\r\n{";
  std::vector<int> slow;
  // Four of these against the eight threads of the fixture. Each head promises 100 bytes of body
  // and only one follows, so the service cannot take the request as complete.
  for (int i = 0; i < 4; ++i) {
    slow.push_back(connect_raw(service_->port()));
    ASSERT_GE(slow.back(), 0);
    ASSERT_EQ(::write(slow.back(), partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  }
  // A client that speaks no HTTP at all.
  const int broken = connect_raw(service_->port());
  ASSERT_GE(broken, 0);
  const std::string garbage = "\x16\x03\x01 not http at all\r\n\r\n";
  ASSERT_EQ(::write(broken, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));

  // These calls must be answered while the unfinished connections are still open, so the sockets
  // are closed only afterwards.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(call("whoami", "{}", token).body, ok("person-ann"));
  ::close(broken);
  for (int fd : slow) ::close(fd);
}

// The queue length of this process's socket listening on `port` (the
// kernel reports it in TCP_INFO for a listening socket), or -1.
int listen_queue_of_port(int port) {
  // The service runs inside the test's own process, so its listening socket is among the
  // descriptors listed here.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      // A name that is no number is no descriptor.
      continue;
    }
    int listening = 0;
    socklen_t length = sizeof listening;
    // The call fails on descriptors that are not sockets and gives 0 for connected ones, so only
    // listening sockets go on.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || listening == 0) continue;
    sockaddr_storage address{};
    socklen_t address_length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_length) != 0) continue;
    // Only IPv4 is looked for, because the fixture listens on 127.0.0.1. The cast is made only
    // once the family is known to fit.
    if (address.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) != port) continue;
    tcp_info info{};
    socklen_t info_length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_length) != 0) continue;
    // For a listening socket Linux puts the longest allowed queue into this field; the number now
    // waiting is in tcpi_unacked.
    return static_cast<int>(info.tcpi_sacked);
  }
  return -1;
}

TEST_F(ServiceTest, ABurstOfNewConnectionsFindsRoomInTheListeningQueue) {
  start();
  // As deep as the system allows, not the library's 5.
  int system_most = SOMAXCONN;
  // If the file cannot be opened the value stays SOMAXCONN, and the comparison below falls back to
  // that.
  std::ifstream("/proc/sys/net/core/somaxconn") >> system_most;
  // The kernel cuts the requested length down to its own limit: with SOMAXCONN at 4096 and a
  // system limit of 128, the queue is 128 long.
  EXPECT_EQ(listen_queue_of_port(service_->port()), std::min(SOMAXCONN, system_most));

  const std::string token = sign_in("ann");
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  // 24 clients at once against eight threads, so connections can pile up, and each must still be
  // answered.
  for (int i = 0; i < 24; ++i) {
    clients.emplace_back([&] {
      if (call("whoami", "{}", token).body == ok("person-ann")) ++answered;
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(answered.load(), 24);
}

// ---- guards ----------------------------------------------------------------------

TEST_F(ServiceTest, OnlyTheServicesOwnHostNamesAreServed) {
  options_.allowed_hosts = {"Timeline.Example.org"};
  start();
  const std::string token = sign_in("ann");
  const std::string port = std::to_string(service_->port());
  struct Case {
    std::string host;
    bool served;
  };
  // Names are compared whole and without regard to case. 127.0.0.1.evil.example merely begins with
  // an allowed address. In the last case the text after the port makes the header unreadable as a
  // host, so it is refused and not cut at the port.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, true},      {"localhost:" + port, true}, {"LOCALHOST", true},
      {"timeline.example.org", true},   {"evil.example:" + port, false},
      {"127.0.0.1.evil.example", false}, {"localhost:" + port + "@evil", false},
  };
  for (const Case& c : cases) {
    // The token is valid in each case, so a 403 can only come from the Host check.
    const Answer a = call("whoami", "{}", token, {{"Host", c.host}});
    if (c.served) {
      EXPECT_EQ(a.body, ok("person-ann")) << c.host;
    } else {
      EXPECT_EQ(a.status, 403) << c.host;
      EXPECT_EQ(a.body, error("Host not allowed")) << c.host;
    }
  }
}

TEST_F(ServiceTest, BrowserCallsFromOtherOriginsAreRefused) {
  options_.allowed_origins = {"tidemarrow://app"};
  start();
  const std::string token = sign_in("ann");

  const Answer same = call("whoami", "{}", token, {{"Origin", origin()}});
  EXPECT_EQ(same.body, ok("person-ann"));
  // A page of the service's own origin needs no permission headers, so none are sent.
  EXPECT_EQ(same.headers.count("Access-Control-Allow-Origin"), 0u);

  const Answer window = call("whoami", "{}", token, {{"Origin", "tidemarrow://app"}});
  EXPECT_EQ(window.body, ok("person-ann"));
  EXPECT_EQ(window.headers.find("Access-Control-Allow-Origin")->second, "tidemarrow://app");
  // Browsers hide a cross-origin reply's other headers from the page's script, so a page on that
  // origin could not read its token after signing in without this one.
  EXPECT_EQ(window.headers.find("Access-Control-Expose-Headers")->second, "x-session-token");

  // A valid token does not make up for a foreign origin, and the refusal carries no permission
  // header either.
  for (const std::string bad : {"https://evil.example", "null", "http://localhost:1", "https://127.0.0.1"}) {
    const Answer a = call("whoami", "{}", token, {{"Origin", bad}});
    EXPECT_EQ(a.status, 403) << bad;
    EXPECT_EQ(a.body, error("Origin not allowed")) << bad;
    EXPECT_EQ(a.headers.count("Access-Control-Allow-Origin"), 0u) << bad;
  }
}

TEST_F(ServiceTest, PreflightsAreAnsweredForConfiguredOriginsOnly) {
  options_.allowed_origins = {"tidemarrow://app"};
  start();
  httplib::Client c = client();
  // The Origin is left out here and added to a copy for each client below. No token is sent, as
  // browsers ask these questions without one, so the answer cannot depend on a session.
  const httplib::Headers ask = {{"Access-Control-Request-Method", "POST"},
                                {"Access-Control-Request-Headers", "content-type,authorization"}};
  httplib::Headers from_window = ask;
  from_window.emplace("Origin", "tidemarrow://app");
  auto allowed = c.Options("/api/invoke/whoami", from_window);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 204);
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "tidemarrow://app");
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Headers"), "Content-Type, Authorization");

  httplib::Headers from_elsewhere = ask;
  from_elsewhere.emplace("Origin", "https://evil.example");
  auto refused = c.Options("/api/invoke/whoami", from_elsewhere);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // Without this header a browser does not go on to send the real request.
  EXPECT_FALSE(refused->has_header("Access-Control-Allow-Origin"));
}

TEST_F(ServiceTest, PreflightsAllowTheSnapshotVersionHeaderWhenThePageAsksForIt) {
  options_.allowed_origins = {"tidemarrow://app"};
  start();
  httplib::Client c = client();
  const httplib::Headers ask = {{"Origin", "tidemarrow://app"},
                                {"Access-Control-Request-Method", "POST"},
                                {"Access-Control-Request-Headers", "content-type,authorization,x-timeline-since"}};
  auto allowed = c.Options("/api/invoke/whoami", ask);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 204);
  // The extra name appears because it was asked for: the test above does not ask and gets the list
  // without it.
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Headers"), "Content-Type, Authorization, x-timeline-since");
}

// ---- claims ----------------------------------------------------------------------

TEST_F(ServiceTest, ArgumentsNamingTheActorMustNameTheSignedInPerson) {
  start();
  const std::string ann = sign_in("ann");
  // The text is that of the claims check, so the call was refused before the command could answer.
  EXPECT_EQ(call("assign_as", R"({"byAssigneeId":"person-bob"})", ann).body, error("You can only act as yourself"));
  EXPECT_EQ(call("assign_as", R"({"byAssigneeId":"person-ann"})", ann).body, ok("assigned by person-ann"));
  // An empty name passes the check as naming nobody and reaches the command unchanged, so nothing
  // follows the last blank.
  EXPECT_EQ(call("assign_as", R"({"byAssigneeId":""})", ann).body, ok("assigned by "));
}

// ---- the page --------------------------------------------------------------------

class PageTest : public ServiceTest {
 protected:
  // The base constructor has already run, so dir_ exists, and page_dir is set before a test can
  // call start().
  PageTest() {
    const fs::path page = dir_ / "page";
    fs::create_directories(page / "assets");
    write_file(page / "index.html", "<!doctype html><title>Tidemarrow</title>");
    write_file(page / "assets" / "app.js", "console.log(1)");
    write_file(page / "assets" / "style.css", "body{}");
    // Its content is the word NothingOutsideThePageFolderIsServed looks for in the replies. The
    // link below leads to it from inside the page folder.
    write_file(dir_ / "secret.txt", "outside");
    fs::create_symlink(dir_ / "secret.txt", page / "assets" / "link.txt");
    options_.page_dir = page.string();
  }

  httplib::Result get(const std::string& path) {
    httplib::Client c = client();
    return c.Get(path.c_str());
  }
};

TEST_F(PageTest, ServesThePageFolderWithItsContentTypes) {
  start();
  struct Case {
    std::string path;
    std::string body;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"/", "<!doctype html><title>Tidemarrow</title>", "text/html; charset=utf-8"},
      {"/index.html", "<!doctype html><title>Tidemarrow</title>", "text/html; charset=utf-8"},
      {"/assets/app.js", "console.log(1)", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "body{}", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    httplib::Client cl = client();
    // The client offers two codings, and these small files still come without one.
    auto r = cl.Get(c.path.c_str(), {{"Accept-Encoding", "br, gzip"}});
    ASSERT_TRUE(r) << c.path;
    EXPECT_FALSE(r->has_header("Content-Encoding")) << c.path;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
  }
}

// The policy's directives by name, each with its sources.
std::map<std::string, std::set<std::string>> directives_of(const std::string& policy) {
  std::map<std::string, std::set<std::string>> out;
  std::istringstream parts(policy);
  std::string part;
  while (std::getline(parts, part, ';')) {
    std::istringstream words(part);
    std::string name;
    // Skips a piece without words, such as the one after a trailing semicolon. Otherwise the first
    // word is the name and the rest are its sources: img-src 'self' data: gives two sources under
    // img-src.
    if (!(words >> name)) continue;
    // Browsers go by the first of two directives with the same name, while this map would merge
    // them, so a repeat has to fail here.
    EXPECT_FALSE(out.contains(name)) << "repeated " << name;
    std::set<std::string>& sources = out[name];
    for (std::string source; words >> source;) sources.insert(source);
  }
  return out;
}

TEST_F(PageTest, ThePageComesWithAStrictContentSecurityPolicy) {
  start();
  // The whole map is compared, so an added, missing or loosened directive fails. base-uri and
  // frame-ancestors have to be named because default-src does not cover them.
  const std::map<std::string, std::set<std::string>> expected = {
      {"default-src", {"'self'"}},     {"script-src", {"'self'"}},        {"style-src", {"'self'"}},
      {"img-src", {"'self'", "data:"}}, {"connect-src", {"'self'"}},      {"frame-ancestors", {"'none'"}},
      {"base-uri", {"'none'"}},        {"object-src", {"'none'"}},
  };
  for (const std::string path : {"/", "/index.html", "/assets/app.js", "/assets/style.css"}) {
    httplib::Client cl = client();
    auto r = cl.Get(path.c_str());
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 200) << path;
    // Browsers apply each policy they receive, while the check below reads a single header, so a
    // second one must not go unnoticed.
    EXPECT_EQ(r->get_header_value_count("Content-Security-Policy"), 1u) << path;
    EXPECT_EQ(directives_of(r->get_header_value("Content-Security-Policy")), expected) << path;
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << path;
  }
  // The command replies beside it are not sniffed either.
  const Answer refused = call("whoami");
  EXPECT_EQ(refused.status, 401);
  const auto nosniff = refused.headers.find("X-Content-Type-Options");
  ASSERT_NE(nosniff, refused.headers.end());
  EXPECT_EQ(nosniff->second, "nosniff");
}

TEST_F(PageTest, NothingOutsideThePageFolderIsServed) {
  start();
  // Both encoded paths decode to /assets/../../secret.txt, so the check has to hold for the
  // decoded path. The link that leads out and the file that does not exist get the same 404, so
  // the reply does not show which paths exist outside.
  for (const std::string path : {"/../secret.txt", "/assets/../../secret.txt", "/assets/%2e%2e/%2e%2e/secret.txt",
                                 "/assets/..%2f..%2fsecret.txt", "/assets/link.txt", "/missing.js"}) {
    auto r = get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
  }
  // The commands are still there beside the page.
  EXPECT_EQ(call("whoami").status, 401);
}

TEST_F(ServiceTest, AMissingPageFolderServesCommandsOnly) {
  // A page folder that does not exist is no reason to refuse the start.
  options_.page_dir = (dir_ / "no-such-page").string();
  start();
  httplib::Client c = client();
  auto r = c.Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(call("auth_session").body, ok(nullptr));
}

}  // namespace
}  // namespace tidemarrow::server::testing

// The event streams of the command service (GET /api/events) over real
// HTTP on loopback: only signed-in sessions get one, a command's events
// reach the session that sent it and no other, the streams per person and
// in all are bounded, a stream whose client goes frees its place, and
// stopping the service ends them.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/events/event_hub.hh"
#include "server/http_service.hh"
#include "server_fakes.hh"
#include "server_raw_connection.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::server::testing {
namespace {

using tidemarrow::testing::TempDir;

// Reads one event stream on a thread of its own until the service ends it.
class StreamReader {
 public:
  // The thread starts in the constructor's body, when every member it writes to exists. Port and
  // token are captured by value, since the caller's string may be gone before the thread reads it.
  StreamReader(int port, const std::string& token) {
    thread_ = std::thread([this, port, token] {
      httplib::Client client("127.0.0.1", port);
      // Longer than the 15 s between a quiet stream's keep-alives, so silence alone does not end
      // the read.
      client.set_read_timeout(60, 0);
      httplib::Headers headers;
      if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
      auto result = client.Get(
          "/api/events", headers,
          [this](const httplib::Response& res) {
            record([&] { status_ = res.status; });
            return true;
          },
          [this](const char* data, std::size_t length) {
            record([&] { text_.append(data, length); });
            return true;
          });
      // Set however Get returns, by a refusal, a failed connection or the service's end, so nobody
      // waits out the 30 s for a stream already over.
      record([&] { ended_ = true; });
    });
  }
  ~StreamReader() {
    // Blocks until Get returns. A test with an open stream must therefore stop the service before
    // its readers are destroyed.
    if (thread_.joinable()) thread_.join();
  }

  // Waits until the stream's text holds `part` (or the stream ended).
  bool wait_for(const std::string& part) {
    std::unique_lock lock(mutex_);
    // The wait also succeeds when the stream ends, so the text is searched again. A reader refused
    // with 429 gets false as soon as its reply is over, without waiting the 30 s.
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return text_.find(part) != std::string::npos || ended_; }) &&
           text_.find(part) != std::string::npos;
  }
  void wait_ended() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int status() {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  // Changes the fields under the lock and notifies after releasing it, so a woken waiter can take
  // the mutex at once.
  template <class F>
  void record(F f) {
    {
      std::lock_guard lock(mutex_);
      f();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  int status_ = 0;
  bool ended_ = false;
  std::thread thread_;
};

class ServiceEventsTest : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, read back through port(). The number of threads also
  // sets how many event streams may be open, which is why the tests choose it.
  void start(std::size_t threads, std::vector<std::string> origins = {}) {
    ServeOptions options;
    options.allowed_origins = std::move(origins);
    options.port = 0;
    options.data_dir = (dir_ / "data").string();
    options.threads = threads;
    Result<std::unique_ptr<HttpService>> started = HttpService::start(options, core_.backend());
    ASSERT_TRUE(started.ok()) << started.error_text();
    service_ = std::move(started).value();
  }
  Answer call(const std::string& name, const std::string& body, const std::string& token) {
    httplib::Client c("127.0.0.1", service_->port());
    return invoke(c, name, body, token);
  }
  std::string sign_in(const std::string& login) {
    const std::string token =
        call("auth_login", nlohmann::json{{"login", login}, {"password", "secret-" + login}}.dump(), "").session_token;
    EXPECT_FALSE(token.empty());
    return token;
  }
  // Takes the whole Authorization value, scheme included, unlike call(), which takes the bare
  // token. Get returns only when the reply ends, so this suits requests that are refused; a
  // granted stream would hold it.
  Answer get_events(const std::string& token) {
    httplib::Client c("127.0.0.1", service_->port());
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", token);
    return answer_of(c.Get("/api/events", headers));
  }

  // The service is declared last and so destroyed first, while the core whose dispatcher it points
  // to and its data directory still exist.
  TempDir dir_;
  FakeCore core_;
  std::unique_ptr<HttpService> service_;
};

TEST_F(ServiceEventsTest, AStreamNeedsALiveSession) {
  start(8);
  const std::string token = sign_in("ann");
  // No header at all, an unknown token, and a live token under the wrong scheme: all three must
  // get the same answer.
  for (const std::string& authorization : {std::string(), std::string("Bearer nope"), "Basic " + token}) {
    SCOPED_TRACE(authorization);
    const Answer a = get_events(authorization);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, error("Not signed in"));
  }
  // A signed-out session's token opens nothing either.
  EXPECT_EQ(call("auth_logout", "{}", token).status, 200);
  EXPECT_EQ(get_events("Bearer " + token).status, 401);
  EXPECT_EQ(service_->open_event_streams(), 0u);
}

TEST_F(ServiceEventsTest, EventsReachOnlyTheSessionThatSentTheCall) {
  start(8);
  const std::string ana = sign_in("ann");
  const std::string bo = sign_in("bob");
  StreamReader ana_stream(service_->port(), ana);
  StreamReader bo_stream(service_->port(), bo);
  // Both streams must be open before the first call, because an event sent earlier would have no
  // stream to reach. A line starting with a colon is a comment in the event stream format.
  ASSERT_TRUE(ana_stream.wait_for(": open"));
  ASSERT_TRUE(bo_stream.wait_for(": open"));
  EXPECT_EQ(ana_stream.status(), 200);

  EXPECT_EQ(call("announce", R"({"text":"for ana"})", ana).body, ok(nullptr));
  EXPECT_EQ(call("announce", R"({"text":"for bo"})", bo).body, ok(nullptr));
  // The data is JSON, hence the quotes around the text, and the blank line closes the event.
  ASSERT_TRUE(ana_stream.wait_for("event: announced\ndata: \"for ana\"\n\n"));
  ASSERT_TRUE(bo_stream.wait_for("event: announced\ndata: \"for bo\"\n\n"));
  // Each call's event was queued on every stream it would reach at once:
  // had it reached the other session, it would stand before that
  // session's own.
  EXPECT_EQ(ana_stream.text().find("for bo"), std::string::npos);
  EXPECT_EQ(bo_stream.text().find("for ana"), std::string::npos);

  // Stopping the service ends the streams instead of waiting on them.
  service_->stop();
  ana_stream.wait_ended();
  bo_stream.wait_ended();
}

TEST_F(ServiceEventsTest, OnePersonSigningInManyTimesHoldsOnlyTheirShareOfStreams) {
  // 64 workers: 16 streams in all, 4 for one person.
  start(64);
  std::vector<std::unique_ptr<StreamReader>> open;
  int opened = 0;
  // Twenty attempts over five sessions of one person. The first session takes all 4 places and the
  // other 16 attempts are refused, which shows the bound goes by person and not by session.
  for (int session = 0; session < 5; ++session) {
    const std::string token = sign_in("bob");
    for (int i = 0; i < 4; ++i) {
      auto reader = std::make_unique<StreamReader>(service_->port(), token);
      // The result is ignored on purpose: a refused reader returns false here and is told apart by
      // its status.
      reader->wait_for(": open");
      if (reader->status() == 200) ++opened;
      open.push_back(std::move(reader));
    }
  }
  EXPECT_EQ(opened, 4);
  EXPECT_EQ(service_->open_event_streams(), 4u);
  // Only 4 of the 16 places are taken, so another person still gets one.
  StreamReader ann(service_->port(), sign_in("ann"));
  ASSERT_TRUE(ann.wait_for(": open"));
  EXPECT_EQ(ann.status(), 200);
  // Stopping comes before clearing, since each reader's destructor joins a thread that runs until
  // its stream ends.
  service_->stop();
  open.clear();
}

TEST_F(ServiceEventsTest, AStreamWhoseClientGoesFreesItsPlaceSoon) {
  start(64);
  const std::string token = sign_in("ann");
  std::vector<std::unique_ptr<RawConnection>> streams;
  // Raw connections, because the test must drop the client's end while the stream is open, which a
  // StreamReader cannot do.
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<RawConnection>(service_->port()));
    ASSERT_TRUE(streams.back()->send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                     "\r\n\r\n"));
  }
  const auto until = Clock::now() + kPatience;
  while (service_->open_event_streams() < 4 && Clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(service_->open_event_streams(), 4u);
  // Shows the person's share is full, so the stream opened at the end can only have a freed place.
  EXPECT_EQ(get_events("Bearer " + token).status, 429);
  streams.clear();
  // Well before a quiet stream's first keep-alive (15 s), which is when a
  // write would find the client gone.
  const auto soon = Clock::now() + 5s;
  while (service_->open_event_streams() > 0 && Clock::now() < soon) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(service_->open_event_streams(), 0u);
  StreamReader again(service_->port(), token);
  ASSERT_TRUE(again.wait_for(": open"));
  EXPECT_EQ(again.status(), 200);
  service_->stop();
}

TEST_F(ServiceEventsTest, StreamsAreBoundedPerPersonAndInAll) {
  // 24 workers: at most 6 streams in all, 4 for one person.
  start(24);
  const std::string ana = sign_in("ann");
  const std::string bo = sign_in("bob");
  std::vector<std::unique_ptr<StreamReader>> open;
  for (int i = 0; i < 4; ++i) {
    open.push_back(std::make_unique<StreamReader>(service_->port(), ana));
    ASSERT_TRUE(open.back()->wait_for(": open"));
  }
  // The fifth stream of one person is refused although only 4 of the 6 places in all are taken.
  Answer refused = get_events("Bearer " + ana);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, error(std::string(kTooManyEventStreamsText)));
  for (int i = 0; i < 2; ++i) {
    open.push_back(std::make_unique<StreamReader>(service_->port(), bo));
    ASSERT_TRUE(open.back()->wait_for(": open"));
  }
  // Here the total refuses: this person holds 2 of their 4, but 4 + 2 fills all 6 places.
  EXPECT_EQ(get_events("Bearer " + bo).status, 429);
  EXPECT_EQ(service_->open_event_streams(), 6u);
  // Commands still answer beside the open streams.
  EXPECT_EQ(call("whoami", "{}", bo).status, 200);
  service_->stop();
  open.clear();
}

TEST_F(ServiceEventsTest, APageOfAnotherConfiguredOriginMayOpenAStream) {
  start(8, {"https://page.example"});
  httplib::Client c("127.0.0.1", service_->port());
  // A browser sends the preflight without the token, so it must succeed without a session.
  auto preflight = c.Options("/api/events", {{"Origin", "https://page.example"},
                                             {"Access-Control-Request-Method", "GET"},
                                             {"Access-Control-Request-Headers", "authorization"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "https://page.example");
  // The refusal names the origin too; without that header a browser would hide the 401 from the
  // page.
  auto refused = c.Get("/api/events", {{"Origin", "https://page.example"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "https://page.example");
}

TEST(EventHubTest, AStreamThatFallsBehindKeepsItsNewestEvents) {
  EventStreamLimits limits;
  // Room for exactly three frames. Every number published below has one digit, so all the frames
  // are the same size and 7, 8 and 9 remain of 0 to 9.
  limits.queued_bytes = 3 * sse_frame("e", "1").size();
  std::shared_ptr<EventHub> hub = EventHub::create(limits);
  std::unique_ptr<EventStream> stream = hub->open("s", "p");
  for (int i = 0; i < 10; ++i) hub->publish("s", "e", std::to_string(i));
  hub->publish("other", "e", "x");
  std::string frames;
  // One call hands over everything queued, joined in order, so the next one finds nothing and
  // reports Quiet.
  ASSERT_EQ(stream->wait_next(std::chrono::milliseconds(0), frames), EventStream::Next::Frames);
  EXPECT_EQ(frames, sse_frame("e", "7") + sse_frame("e", "8") + sse_frame("e", "9"));
  EXPECT_EQ(stream->wait_next(std::chrono::milliseconds(0), frames), EventStream::Next::Quiet);
  stream.reset();
  EXPECT_EQ(hub->open_streams(), 0u);
  hub->close_all();
  // A closed hub opens no further stream, even with none open.
  EXPECT_EQ(hub->open("s", "p"), nullptr);
}

}  // namespace
}  // namespace tidemarrow::server::testing

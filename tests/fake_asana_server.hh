#pragma once
// A stand-in for Asana's REST API on loopback, for the client's tests: per
// route reply queues (a route is a method and a path), a log of every
// request as it arrived, redirect replies, and a TLS mode whose
// certificate is made by the test. A request with no reply queued is
// answered 404 with an Asana-shaped error.

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "support/test_certificate.hh"

namespace tidemarrow::testing {

struct FakeReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type = "application/json";
  // How long the server waits before it answers.
  std::chrono::milliseconds delay{0};
};

struct LoggedRequest {
  std::string method;
  std::string path;    // as sent, still escaped
  std::string query;   // the raw text after "?", "" when none
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of this name (letter case ignored), or nothing.
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return value;
      }
    }
    return std::nullopt;
  }
};

class FakeAsanaServer {
 public:
  // Plain HTTP on 127.0.0.1.
  FakeAsanaServer() : server_(std::make_unique<httplib::Server>()) { start("http", "127.0.0.1"); }
  // HTTPS for "localhost" with the given certificate and key files.
  FakeAsanaServer(const std::filesystem::path& cert_path, const std::filesystem::path& key_path)
      : server_(std::make_unique<httplib::SSLServer>(cert_path.c_str(), key_path.c_str())) {
    start("https", "localhost");
  }
  ~FakeAsanaServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeAsanaServer(const FakeAsanaServer&) = delete;
  FakeAsanaServer& operator=(const FakeAsanaServer&) = delete;

  // "scheme://host:port", and the API base under it.
  const std::string& origin() const { return origin_; }
  std::string api_base() const { return origin_ + "/api/1.0"; }

  // Queues a reply for `method` and a path under the API base ("/users").
  void reply(const std::string& method, const std::string& path, FakeReply reply) {
    std::lock_guard lock(mutex_);
    queues_[route(method, api_path(path))].push_back(std::move(reply));
  }
  void reply_json(const std::string& method, const std::string& path, int status, std::string body,
                  std::vector<std::pair<std::string, std::string>> headers = {}) {
    reply(method, path, FakeReply{status, std::move(body), std::move(headers), "application/json"});
  }
  // The same for a path outside the API base (an image host, say).
  void reply_raw(const std::string& method, const std::string& full_path, FakeReply reply) {
    std::lock_guard lock(mutex_);
    queues_[route(method, full_path)].push_back(std::move(reply));
  }
  // Queues a redirect to `location` (absolute or relative).
  void redirect(const std::string& method, const std::string& path, const std::string& location, int status = 302) {
    reply(method, path, FakeReply{status, "", {{"Location", location}}, "text/plain"});
  }

  std::vector<LoggedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::size_t request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
  }

 private:
  static std::string route(const std::string& method, const std::string& path) { return method + " " + path; }
  static std::string api_path(const std::string& path) { return "/api/1.0" + path; }

  void start(const std::string& scheme, const std::string& host) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_->Get(".*", handler);
    server_->Put(".*", handler);
    server_->Post(".*", handler);
    server_->Delete(".*", handler);
    const int port = server_->bind_to_any_port("127.0.0.1");
    origin_ = scheme + "://" + host + ":" + std::to_string(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Stopping works only once the loop runs; a test may end at once.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    LoggedRequest logged;
    logged.method = req.method;
    const std::string& target = req.target;
    const std::size_t question = target.find('?');
    logged.path = target.substr(0, question);
    logged.query = question == std::string::npos ? "" : target.substr(question + 1);
    logged.body = req.body;
    for (const auto& [key, value] : req.headers) logged.headers.emplace_back(key, value);
    std::optional<FakeReply> reply;
    {
      std::lock_guard lock(mutex_);
      auto queue = queues_.find(route(logged.method, logged.path));
      if (queue != queues_.end() && !queue->second.empty()) {
        reply = std::move(queue->second.front());
        queue->second.pop_front();
      }
      log_.push_back(std::move(logged));
    }
    if (!reply) reply = FakeReply{404, R"({"errors":[{"message":"no reply queued"}]})", {}, "application/json"};
    if (reply->delay.count() > 0) std::this_thread::sleep_for(reply->delay);
    res.status = reply->status;
    for (const auto& [key, value] : reply->headers) res.set_header(key, value);
    res.set_content(reply->body, reply->content_type.c_str());
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string origin_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<FakeReply>> queues_;
  std::vector<LoggedRequest> log_;
};

}  // namespace tidemarrow::testing

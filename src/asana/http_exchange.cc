#include "asana/http_exchange.hh"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

#include "base/ascii.hh"

namespace tidemarrow::asana {
namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHolder {
  CURLU* url = curl_url();
  ~UrlHolder() { curl_url_cleanup(url); }
  UrlHolder() = default;
  UrlHolder(const UrlHolder&) = delete;
  UrlHolder& operator=(const UrlHolder&) = delete;

  std::optional<std::string> part(CURLUPart which) const {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
};

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

bool is_loopback_host(std::string host) {
  host = lower_ascii(host);
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

// Where a redirect goes: its Location read against the address that
// answered it; nothing when it is no address.
std::optional<std::string> resolve_location(const std::string& from, const std::string& location) {
  UrlHolder url;
  if (curl_url_set(url.url, CURLUPART_URL, from.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.url, CURLUPART_URL, location.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return std::nullopt;
  return url.part(CURLUPART_URL);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
  HttpResponse* response;
  std::size_t limit;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  std::string& body = transfer->response->body;
  const std::size_t room = transfer->limit - body.size();
  if (bytes > room) {
    body.append(data, room);
    transfer->response->body_at_limit = true;
    return 0;  // stops the transfer: the rest is never read
  }
  body.append(data, bytes);
  if (body.size() == transfer->limit) transfer->response->body_at_limit = true;
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* response = static_cast<HttpResponse*>(user);
  const std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line (after an interim 1xx answer) starts the headers anew.
  if (line.starts_with("HTTP/")) {
    response->headers.clear();
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  response->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return bytes;
}

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (equal_ignoring_ascii_case(h.name, name)) return &h.value;
  }
  return nullptr;
}

bool is_allowed_address(std::string_view address) {
  UrlHolder url;
  const std::string text(address);
  if (curl_url_set(url.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  std::optional<std::string> scheme = url.part(CURLUPART_SCHEME);
  std::optional<std::string> host = url.part(CURLUPART_HOST);
  if (!scheme || !host) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && is_loopback_host(*host);
}

struct HttpAgent::Handle {
  CURL* curl = nullptr;
  Handle() {
    init_curl_once();
    curl = curl_easy_init();
  }
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpAgent::HttpAgent(HttpSettings settings) : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {}
HttpAgent::~HttpAgent() = default;
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

Result<HttpResponse> HttpAgent::send(const HttpRequest& request) {
  CURL* curl = handle_->curl;
  if (curl == nullptr) return make_error("the HTTP client could not be started");
  const Clock::time_point deadline = Clock::now() + settings_.timeout;

  std::string url = request.url;
  std::string method = request.method;
  std::string body = request.body;
  bool carry_authorization = true;

  for (int hop = 0;; ++hop) {
    if (!is_allowed_address(url)) {
      return make_error(hop == 0 ? "only https addresses are used" : "a redirect left https");
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return make_error("the request took longer than its time limit");

    // A reset keeps the connection pool; every option is set afresh.
    curl_easy_reset(curl);
    HttpResponse response;
    Transfer transfer{&response, request.body_limit};
    char error_buffer[CURL_ERROR_SIZE] = {0};
    HeaderList headers;
    for (const HttpHeader& h : request.headers) {
      if (!carry_authorization && equal_ignoring_ascii_case(h.name, "Authorization")) continue;
      headers.add(h.name + ": " + h.value);
    }
    headers.add("Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(left, settings_.timeout).count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    if (settings_.extra_ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.extra_ca_file->c_str());
    if (method == "GET") {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_WRITE_ERROR && response.body_at_limit) {
      // Stopped on purpose at the limit: the answer is there, cut short.
    } else if (code != CURLE_OK) {
      return make_error(error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.redirected = hop > 0;

    const std::string* location = response.header("Location");
    if (!is_redirect(response.status) || location == nullptr) return response;
    if (hop >= kMaxRedirects) return make_error("more than 5 redirects");
    std::optional<std::string> next = resolve_location(url, *location);
    if (!next) return make_error("a redirect named no usable address");
    url = std::move(*next);
    // The token stays with the address it was given for.
    carry_authorization = false;
    if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
  }
}

}  // namespace tidemarrow::asana

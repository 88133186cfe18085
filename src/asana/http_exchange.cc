/*
 * Sends a request through one reused libcurl handle and follows redirects in its own loop, so that
 * each target is checked before anything is sent to it. Each pass of the loop resets the handle,
 * sets the options, runs the transfer and either returns the answer or works out the next address,
 * method and body. During a transfer libcurl calls on_header and on_body, which fill that pass's
 * HttpResponse. All passes share one deadline, and each starts with an empty response, so nothing
 * of a redirect's own answer reaches the caller.
 */
#include "asana/http_exchange.hh"

#include <algorithm>

#include "asana/curl_api.hh"
#include "base/ascii.hh"

namespace tidemarrow::asana {
namespace {

using Clock = std::chrono::steady_clock;

struct UrlHolder {
  const CurlApi& curl;
  // Initialized after curl because it is declared after it; swapping the two would call through an
  // unset reference.
  CURLU* url = curl.url();
  explicit UrlHolder(const CurlApi& api) : curl(api) {}
  ~UrlHolder() { curl.url_cleanup(url); }
  UrlHolder(const UrlHolder&) = delete;
  UrlHolder& operator=(const UrlHolder&) = delete;

  bool set(const std::string& text, unsigned int flags = 0) {
    return curl.url_set(url, CURLUPART_URL, text.c_str(), flags) == CURLUE_OK;
  }
  std::optional<std::string> part(CURLUPart which) const {
    char* text = nullptr;
    if (curl.url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    // The text belongs to libcurl and must go back through its own free, after the copy is made.
    curl.free(text);
    return out;
  }
};

struct HeaderList {
  const CurlApi& curl;
  curl_slist* list = nullptr;
  explicit HeaderList(const CurlApi& api) : curl(api) {}
  // libcurl does not copy the list, so the holder has to outlive the transfer that uses it.
  ~HeaderList() { curl.slist_free_all(list); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  void add(const std::string& line) { list = curl.slist_append(list, line.c_str()); }
};

bool is_loopback_host(std::string host) {
  host = lower_ascii(host);
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
}

// Where a redirect goes: its Location read against the address that
// answered it; nothing when it is no address.
std::optional<std::string> resolve_location(const CurlApi& curl, const std::string& from, const std::string& location) {
  UrlHolder url(curl);
  if (!url.set(from) || !url.set(location, CURLU_PATH_AS_IS)) return std::nullopt;
  return url.part(CURLUPART_URL);
}

bool allowed_address(const CurlApi& curl, const std::string& address) {
  UrlHolder url(curl);
  if (!url.set(address)) return false;
  std::optional<std::string> scheme = url.part(CURLUPART_SCHEME);
  std::optional<std::string> host = url.part(CURLUPART_HOST);
  if (!scheme || !host) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && is_loopback_host(*host);
}

// Other 3xx codes, such as 304, are returned to the caller as final answers.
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
  // The body never grows past the limit, so this cannot wrap. With a limit of 10 and 8 bytes held,
  // a chunk of 5 adds 2 bytes and returns 0, which libcurl reports as a write error that send()
  // accepts because body_at_limit is set. A chunk of 2 fills the body and sets the flag too, but
  // returns normally.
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
  // Only the first colon splits the line, so a value may hold more of them, as an address in
  // Location does.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  response->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return bytes;
}

}  // namespace

// The pointer leads into headers and is valid only while that vector is unchanged.
const std::string* HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (equal_ignoring_ascii_case(h.name, name)) return &h.value;
  }
  return nullptr;
}

// Also false when libcurl could not be loaded, since the address cannot be parsed without it.
bool is_allowed_address(std::string_view address) {
  const Result<CurlApi>& curl = curl_api();
  return curl.ok() && allowed_address(*curl, std::string(address));
}

// The transfer handle, made at the first request: an agent that never
// sends one never loads libcurl.
struct HttpAgent::Handle {
  const CurlApi* api = nullptr;
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) api->easy_cleanup(curl);
  }
};

HttpAgent::HttpAgent(HttpSettings settings) : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Handle to destroy
// it.
HttpAgent::~HttpAgent() = default;
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

Result<HttpResponse> HttpAgent::send(const HttpRequest& request) {
  const Result<CurlApi>& loaded = curl_api();
  if (!loaded.ok()) return loaded.error();
  const CurlApi& api = *loaded;
  // A failed easy_init leaves curl null, so the next send tries again.
  if (handle_->curl == nullptr) {
    handle_->api = &api;
    handle_->curl = api.easy_init();
  }
  CURL* curl = handle_->curl;
  if (curl == nullptr) return make_error("the HTTP client could not be started");
  // One deadline for all hops: with 30 s in all, a first hop of 12 s leaves 18 s for the rest.
  const Clock::time_point deadline = Clock::now() + settings_.timeout;

  std::string url = request.url;
  std::string method = request.method;
  std::string body = request.body;
  // Once cleared it stays so, even if a later redirect leads back to the first address.
  bool carry_authorization = true;

  for (int hop = 0;; ++hop) {
    if (!allowed_address(api, url)) {
      return make_error(hop == 0 ? "only https addresses are used" : "a redirect left https");
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return make_error("the request took longer than its time limit");

    // A reset keeps the connection pool; every option is set afresh.
    api.easy_reset(curl);
    HttpResponse response;
    Transfer transfer{&response, request.body_limit};
    char error_buffer[CURL_ERROR_SIZE] = {0};
    HeaderList headers(api);
    for (const HttpHeader& h : request.headers) {
      if (!carry_authorization && equal_ignoring_ascii_case(h.name, "Authorization")) continue;
      headers.add(h.name + ": " + h.value);
    }
    // An empty value removes the "Expect: 100-continue" header that libcurl may add to requests
    // with a body.
    headers.add("Expect:");

    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(left, settings_.timeout).count()));
    // Zeroed above, so an empty buffer after a failure means libcurl gave no detail and the code's
    // general text is used.
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    api.easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    if (settings_.extra_ca_file) api.easy_setopt(curl, CURLOPT_CAINFO, settings_.extra_ca_file->c_str());
    if (method == "GET") {
      api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
      api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
      // libcurl keeps only this pointer, so body must not change before the transfer ends; the
      // explicit size lets it hold zero bytes.
      api.easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    const CURLcode code = api.easy_perform(curl);
    if (code == CURLE_WRITE_ERROR && response.body_at_limit) {
      // Stopped on purpose at the limit: the answer is there, cut short.
    } else if (code != CURLE_OK) {
      return make_error(error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(api.easy_strerror(code)));
    }
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.redirected = hop > 0;

    const std::string* location = response.header("Location");
    // A redirect status without a Location is handed back as the answer.
    if (!is_redirect(response.status) || location == nullptr) return response;
    // hop counts the redirects already followed: hops 0 to 5 make six requests at most, and a
    // redirect from the sixth fails.
    if (hop >= kMaxRedirects) return make_error("more than 5 redirects");
    std::optional<std::string> next = resolve_location(api, url, *location);
    if (!next) return make_error("a redirect named no usable address");
    url = std::move(*next);
    // The token stays with the address it was given for.
    carry_authorization = false;
    // A 303 turns any method into GET, 301 and 302 only POST; 307 and 308 repeat the method and
    // body unchanged.
    if (response.status == 303 || ((response.status == 301 || response.status == 302) && method == "POST")) {
      method = "GET";
      body.clear();
    }
  }
}

}  // namespace tidemarrow::asana

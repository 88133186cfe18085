/*
 * Builds the client's HTTP requests and sends its GETs. asana_request joins the base, path and
 * encoded query into a URL and adds the token header; asana_get_body sends it, waits out 429
 * answers and turns other failures into error texts. The path is appended as given, so gids must
 * go through path_segment first. A client keeps only a pointer to its connection, which must
 * outlive it.
 */
#include "asana/asana_client.hh"

#include "base/unicode_text.hh"

namespace tidemarrow::asana {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned: as a negative signed char, 0xC3 would index before kHex. Here it
// gives %C3.
void append_escaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Covers ASCII alone and ignores the locale, unlike std::isalnum, so the bytes of a UTF-8 sequence
// are escaped one by one.
bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

AsanaClient::AsanaClient(std::string token, const AsanaConnection& connection)
    : token_(std::move(token)), connection_(&connection), agent_(connection.http) {}

AsanaClient new_asana_client(std::string_view token, const AsanaConnection& connection) {
  return AsanaClient(std::string(trim_unicode_white_space(token)), connection);
}

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum(byte) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_escaped(out, byte);
    }
  }
  return out;
}

std::string path_segment(std::string_view text) {
  // The loop below lets dots through, so these two names need a case of their own.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      append_escaped(out, byte);
    }
  }
  return out;
}

std::string asana_address(std::string_view base, std::string_view path, const QueryPairs& query) {
  std::string address(base);
  address += path;
  bool first = true;
  for (const auto& [key, value] : query) {
    // Pairs a=1 and b=2 give ?a=1&b=2; an empty query adds nothing.
    address += first ? '?' : '&';
    first = false;
    address += form_encode(key);
    address += '=';
    address += form_encode(value);
  }
  return address;
}

HttpRequest asana_request(const AsanaClient& client, std::string method, std::string_view path,
                          const QueryPairs& query, std::string body) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = asana_address(client.connection().api_base, path, query);
  request.headers.push_back({"Authorization", "Bearer " + client.token()});
  request.headers.push_back({"Accept", "application/json"});
  if (!body.empty()) request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  return request;
}

GetAnswer asana_get_body(AsanaClient& client, std::string_view path, const QueryPairs& query) {
  // Counts the sleeps, not the requests: with a limit of 5, the sixth 429 in a row is no longer
  // waited out and ends as an error below.
  for (int waits = 0;; ++waits) {
    Result<HttpResponse> sent = client.agent().send(asana_request(client, "GET", path, query));
    if (!sent.ok()) return {std::nullopt, {make_error(std::string(kCouldNotReach) + sent.error_text()), 0}};
    HttpResponse& answer = sent.value();
    if (answer.status < 400) return {std::move(answer.body), {}};
    if (answer.status == 429 && waits < kMaxRateLimitWaits) {
      sleep_for(client.connection(), std::chrono::seconds(parse_retry_after(answer)));
      continue;
    }
    if (answer.status == 401) return {std::nullopt, {make_error(std::string(kTokenRejected)), 401}};
    if (answer.status == 403) return {std::nullopt, {make_error(std::string(kNoAccess)), 403}};
    return {std::nullopt, {make_error(asana_error_text(answer.status, answer)), answer.status, answer.redirected}};
  }
}

}  // namespace tidemarrow::asana

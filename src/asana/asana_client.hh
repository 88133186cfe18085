#pragma once
// The Asana REST client of one job: the trimmed token and an HTTP agent of
// its own. Every read goes through asana_get (one GET, waiting out up to
// five 429 answers) or asana_get_pages (the paging loop over it); every
// failure is one error text for the user, and the token is never part of
// one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asana/asana_connection.hh"
#include "asana/error_texts.hh"
#include "asana/http_exchange.hh"
#include "base/json/read.hh"
#include "base/result.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::asana {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr int kMaxRateLimitWaits = 5;

class AsanaClient {
 public:
  AsanaClient(std::string token, const AsanaConnection& connection);

  const std::string& token() const { return token_; }
  const AsanaConnection& connection() const { return *connection_; }
  HttpAgent& agent() { return agent_; }

 private:
  std::string token_;
  const AsanaConnection* connection_;
  HttpAgent agent_;
};

// The client of one job; the token loses its surrounding white space.
AsanaClient new_asana_client(std::string_view token, const AsanaConnection& connection);

// application/x-www-form-urlencoded, as the WHATWG URL Standard writes it.
std::string form_encode(std::string_view text);
// One path segment: everything but letters, digits and "-._~" escaped, and
// the segments "." and ".." escaped whole, so a gid never leaves its place.
std::string path_segment(std::string_view text);
// The base address + path, then the query pairs.
std::string asana_address(std::string_view base, std::string_view path, const QueryPairs& query);

// A request to Asana with the two standard headers (and a JSON body's type
// when there is one).
HttpRequest asana_request(const AsanaClient& client, std::string method, std::string_view path,
                          const QueryPairs& query, std::string body = {});

// The outcome of one GET exchange before its body is read as a record.
struct GetFailure {
  Error error;
  long status = 0;  // the answer's status; 0 when none came
  // The failing answer came from a redirect's target, not the API base.
  bool redirected = false;
};
struct GetAnswer {
  std::optional<std::string> body;  // a success answer's body
  GetFailure failure;
};

// One GET under the retry rule; the successful answer's body, or the
// failure with its text.
GetAnswer asana_get_body(AsanaClient& client, std::string_view path, const QueryPairs& query);

// Asana's wrappers: one object, or one page of a list.
template <class T>
struct Envelope {
  T data{};
};
template <class T>
struct Page {
  std::vector<T> data;
  std::optional<NextPage> next_page;
};

template <class T>
Status read_into(const json::Source& src, const json::Value& v, Envelope<T>& out) {
  json::RecordReader r(src, v, "Envelope");
  r.required("data", out.data);
  return r.finish();
}
template <class T>
Status read_into(const json::Source& src, const json::Value& v, Page<T>& out) {
  json::RecordReader r(src, v, "Page");
  r.required("data", out.data).optional("next_page", out.next_page);
  return r.finish();
}

// A success body read as the record T, or "Unexpected answer from Asana: …".
template <class T>
Result<T> read_answer(const std::string& body) {
  if (body.size() >= kBodyCap) {
    return make_error(std::string(kUnexpectedAnswer) + "the answer is larger than 64 MiB");
  }
  Result<T> record = json::read_text<T>(body);
  if (!record.ok()) return make_error(std::string(kUnexpectedAnswer) + std::string(kFailedToReadJson) + record.error_text());
  return record;
}

// One GET read as T (an Envelope or a Page). `failed_status`, when given,
// receives the status of an error answer (0 otherwise).
template <class T>
Result<T> asana_get(AsanaClient& client, std::string_view path, const QueryPairs& query,
                    long* failed_status = nullptr) {
  if (failed_status != nullptr) *failed_status = 0;
  GetAnswer answer = asana_get_body(client, path, query);
  if (!answer.body) {
    if (failed_status != nullptr) *failed_status = answer.failure.status;
    return std::move(answer.failure.error);
  }
  return read_answer<T>(*answer.body);
}

// Every element of every page, in Asana's order; a failed page fails all.
template <class T>
Result<std::vector<T>> asana_get_pages(AsanaClient& client, std::string_view path, const QueryPairs& query) {
  std::vector<T> all;
  std::optional<std::string> offset;
  for (;;) {
    QueryPairs page_query = query;
    page_query.emplace_back("limit", "100");
    if (offset) page_query.emplace_back("offset", *offset);
    TRY_ASSIGN(Page<T> page, asana_get<Page<T>>(client, path, page_query));
    for (T& item : page.data) all.push_back(std::move(item));
    if (!page.next_page || page.next_page->offset.empty()) return all;
    offset = std::move(page.next_page->offset);
  }
}

}  // namespace tidemarrow::asana

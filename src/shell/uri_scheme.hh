#pragma once
// The custom scheme that serves the embedded page: "tidemarrow://app/<path>"
// answers the table entry of exactly that path, with its MIME type and a
// strict content security policy; anything else is 404. With an empty
// table (the page was not built) the start page is a short built-in notice.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_assets.hh"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tidemarrow::shell {

// The table path of an app URI: the decoded path of "tidemarrow://app/…"
// without query or fragment, "/" read as "/index.html"; nothing for any
// other origin or a malformed escape.
std::optional<std::string> app_path_of(std::string_view uri);

// "scheme://host[:port]" of an http(s) URL given as a setting; nothing when
// it is not one (so it can never smuggle text into a policy header).
std::optional<std::string> http_origin_of(std::string_view url);

// The policy of every served file. `service_origin` (may be empty) is the
// command service the page talks to.
std::string content_security_policy(std::string_view service_origin);

struct SchemeReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The built-in start page shown when no page was embedded.
extern const std::string_view kNoPageNotice;

// The answer to one request of the app scheme.
SchemeReply answer_app_request(std::span<const EmbeddedAsset> table, std::string_view uri,
                               std::string_view service_origin);

// Serves the app scheme from the embedded table on this web context and
// marks it secure (a secure context, like https).
void register_app_scheme(WebKitWebContext* context, std::string service_origin);

}  // namespace tidemarrow::shell

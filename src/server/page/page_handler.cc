/*
 * Resolves the URL path to a file under the root, then reads that file whole into the response
 * body; a failure at either step gives the same 404, so the client cannot tell a refused path from
 * an unreadable file.
 */
#include "server/page/page_handler.hh"

#include <optional>
#include <string>
#include <utility>

#include "server/http_exchange.hh"
#include "server/page/static_files.hh"
#include "server/reply_mapping.hh"

namespace tidemarrow::server {

void serve_page(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::filesystem::path> file = resolve_page_file(root, req.path);
  if (!file) {
    refuse(res, kStatusNotFound, status_text(kStatusNotFound));
    return;
  }
  Result<std::string> bytes = read_page_file(*file);
  if (!bytes.ok()) {
    refuse(res, kStatusNotFound, status_text(kStatusNotFound));
    return;
  }
  res.status = kStatusOk;
  res.set_header("Content-Security-Policy", std::string(kPageContentSecurityPolicy));
  res.set_header("X-Content-Type-Options", "nosniff");
  // The type follows the resolved file, not the URL, so "/" gets the type of its index.html.
  res.set_header("Content-Type", std::string(content_type_for(*file)));
  res.body = std::move(bytes).value();
}

}  // namespace tidemarrow::server

#include "server/invoke_handler.hh"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/http_exchange.hh"
#include "server/pre_routing.hh"
#include "server/request_guards.hh"

namespace tidemarrow::server {
namespace {

// A reply streamed from its parts is written in steps of this size.
constexpr std::size_t kWriteStep = 1024 * 1024;
// The few bytes between two rows' texts are gathered with the start of
// the next part into a buffer of this size (on the stack: a buffer on the
// heap would stay with each worker's allocator once freed) and written
// together, rather than as a packet of a byte or two each.
constexpr std::size_t kGatherBytes = 512;

void add_vary(httplib::Response& res, std::string_view field) {
  std::string vary = res.get_header_value("Vary");
  res.headers.erase("Vary");
  res.set_header("Vary", vary.empty() ? std::string(field) : vary + ", " + std::string(field));
}

// A large body goes out from where it lies, in steps: `pieces` point into
// what `keep` and `let_go` hold; `keep` lives until the last step is
// written, each of `let_go` until the pieces before its end are. A request
// for ranges of the body may ask for a piece again: then nothing goes early.
void stream_pieces(httplib::Response& res, std::vector<std::string_view> pieces, std::shared_ptr<const void> keep,
                   std::vector<OutgoingBody::LetGo> let_go, bool in_one_pass) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  if (!in_one_pass) {
    std::vector<std::shared_ptr<const void>> all;
    all.reserve(let_go.size() + 1);
    all.push_back(std::move(keep));
    for (OutgoingBody::LetGo& held : let_go) all.push_back(std::move(held.keeper));
    keep = std::make_shared<const std::vector<std::shared_ptr<const void>>>(std::move(all));
    let_go.clear();
  }
  res.set_content_provider(
      length, std::string(kJsonContentType),
      [pieces = std::move(pieces), keep = std::move(keep), let_go = std::move(let_go), next_to_go = std::size_t{0},
       gone_bytes = std::size_t{0}](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
        // The bytes before `gone_bytes` may lie in what has gone.
        if (offset < gone_bytes) return false;
        std::array<char, kGatherBytes> gathered;
        std::size_t used = 0;
        std::size_t passed_bytes = 0;
        const auto gather = [&](std::string_view& part, std::size_t bytes) {
          std::memcpy(gathered.data() + used, part.data(), bytes);
          used += bytes;
          part.remove_prefix(bytes);
        };
        const auto flush = [&] {
          if (used == 0) return true;
          const bool wrote = sink.write(gathered.data(), used);
          used = 0;
          return wrote;
        };
        // Pieces before `end` are written (or gathered, copied): what only
        // they lay in goes.
        const auto passed = [&](std::size_t end) {
          while (next_to_go < let_go.size() && let_go[next_to_go].pieces_end <= end) {
            let_go[next_to_go++].keeper.reset();
            gone_bytes = passed_bytes;
          }
        };
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          std::string_view part = pieces[i];
          passed_bytes += part.size();
          if (offset >= part.size()) {
            offset -= part.size();
            continue;
          }
          part.remove_prefix(offset);
          offset = 0;
          if (part.size() <= kGatherBytes - used) {
            gather(part, part.size());
            passed(i + 1);
            continue;
          }
          if (used > 0) {
            gather(part, kGatherBytes - used);
            if (!flush()) return false;
          }
          if (part.size() < kGatherBytes) {
            gather(part, part.size());
            passed(i + 1);
            continue;
          }
          while (!part.empty()) {
            const std::size_t step = std::min(part.size(), kWriteStep);
            if (!sink.write(part.data(), step)) return false;
            part.remove_prefix(step);
          }
          passed(i + 1);
        }
        return flush();
      });
}

void send_reply(const httplib::Request& req, httplib::Response& res, HttpReply reply, LargeAnswers& answers) {
  set_json_headers(res, reply.status);
  add_vary(res, kAcceptEncoding);
  OutgoingBody body = answers.body_for(std::move(reply), accepted_encodings(req));
  if (body.content_encoding) res.set_header("Content-Encoding", std::string(*body.content_encoding));
  if (body.streamed()) {
    return stream_pieces(res, std::move(body.pieces), std::move(body.keep), std::move(body.let_go), req.ranges.empty());
  }
  res.set_header("Content-Type", std::string(kJsonContentType));
  res.body = std::move(body.whole);
}

}  // namespace

void invoke_command(const CommandRoute& commands, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& read_body) {
  // The body is read (up to the cap) before anything is refused, so the
  // connection stays in step for the client's next request. The cap counts
  // the bytes as decoded, so neither chunks nor compression get past it.
  std::string body;
  bool too_large = false;
  const bool read = read_body([&](const char* data, std::size_t length) {
    if (length > kMaxBodyBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (!read) {
    const int status = too_large || res.status == kStatusPayloadTooLarge ? kStatusPayloadTooLarge : kStatusBadRequest;
    refuse(res, status, status == kStatusPayloadTooLarge ? status_text(status) : "Could not read the request body");
    return;
  }
  if (!is_json_content_type(req.get_header_value("Content-Type"))) {
    refuse(res, kStatusUnsupportedMediaType, status_text(kStatusUnsupportedMediaType));
    return;
  }
  const std::string name = req.matches[1].str();
  HttpReply reply = commands.handle(CommandRequest{name, body, header_of(req, "Authorization"), req.remote_addr,
                                                   header_of(req, kTimelineSinceHeader)});
  if (!reply.session_token.empty()) res.set_header(kSessionTokenHeader, reply.session_token);
  send_reply(req, res, std::move(reply), commands.answers());
}

}  // namespace tidemarrow::server

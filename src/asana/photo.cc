/*
 * Fetches a user's photo and returns it as a data URI, ready to use as an image address. It asks
 * Asana for the user record, downloads the address found there, then joins a checked media type
 * with the encoded bytes. Every failure on the way gives an empty string, so callers cannot tell a
 * missing photo from a failed read.
 */
#include "asana/photo.hh"

#include "asana/wire_records.hh"

namespace tidemarrow::asana {
namespace {

constexpr std::string_view kImagePrefix = "image/";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool is_media_subtype_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and "=" fills the group: "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string photo_media_type(const std::string* content_type) {
  if (content_type == nullptr) return "image/png";
  // Without a ";" find returns npos and the whole value is kept; "image/jpeg; q=1" becomes
  // "image/jpeg".
  const std::string_view value = std::string_view(*content_type).substr(0, content_type->find(';'));
  if (!value.starts_with(kImagePrefix)) return "image/png";
  const std::string_view subtype = value.substr(kImagePrefix.size());
  // The type ends up in the page's markup: only plain type characters.
  if (subtype.empty()) return "image/png";
  for (char c : subtype) {
    // Capitals and spaces are refused too, so "image/JPEG" is labelled image/png.
    if (!is_media_subtype_char(c)) return "image/png";
  }
  return std::string(value);
}

std::string asana_fetch_photo(AsanaClient& client, std::string_view user_gid) {
  Result<Envelope<WireUser>> user = asana_get<Envelope<WireUser>>(
      client, "/users/" + path_segment(user_gid), {{"opt_fields", "photo.image_128x128"}});
  if (!user.ok() || !user->data.photo || !user->data.photo->image_128x128) return {};
  const std::string& address = *user->data.photo->image_128x128;
  if (address.size() < 8 || !address.starts_with("https://")) return {};

  // No headers are set, so the Asana token is not sent to the photo's host.
  HttpRequest request;
  request.url = address;
  // Reading stops one byte past the limit: that much is already too much.
  request.body_limit = kPhotoByteLimit + 1;
  Result<HttpResponse> sent = client.agent().send(request);
  if (!sent.ok() || sent->status >= 400) return {};
  if (sent->body.empty() || sent->body.size() > kPhotoByteLimit) return {};
  return "data:" + photo_media_type(sent->header("Content-Type")) + ";base64," + base64_encode(sent->body);
}

}  // namespace tidemarrow::asana

#pragma once
// A user's photo as a data URL, for an import: the address is looked up
// with the token, the image fetched without it. Every failure is the empty
// text.

#include <string>
#include <string_view>

#include "asana/asana_client.hh"

namespace tidemarrow::asana {

inline constexpr std::size_t kPhotoByteLimit = 1000000;

// RFC 4648 base64, standard alphabet, padded, no line breaks.
std::string base64_encode(std::string_view bytes);
// The media type of a downloaded image: the Content-Type up to its first
// ";", when it is "image/" followed by [a-z0-9.+-] only; else "image/png".
std::string photo_media_type(const std::string* content_type);

std::string asana_fetch_photo(AsanaClient& client, std::string_view user_gid);

}  // namespace tidemarrow::asana

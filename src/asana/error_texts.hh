#pragma once
// The texts an Asana failure turns into, and the wait after a 429.

#include <cstdint>
#include <string>
#include <string_view>

#include "asana/http_exchange.hh"

namespace tidemarrow::asana {

inline constexpr std::string_view kCouldNotReach = "Could not reach Asana: ";
inline constexpr std::string_view kUnexpectedAnswer = "Unexpected answer from Asana: ";
inline constexpr std::string_view kFailedToReadJson = "Failed to read JSON: ";
inline constexpr std::string_view kTokenRejected = "Asana did not accept this token. Create a new one and try again.";
inline constexpr std::string_view kNoAccess = "This Asana token has no access to that data.";
inline constexpr std::string_view kNotConnected = "Not connected to Asana";
// The most of an error answer's body that its text is taken from.
inline constexpr std::size_t kErrorBodyLimit = 10u * 1024u * 1024u;

// "Asana error " + status + ": " + Asana's first error message, else the
// whole body (empty when it is longer than 10 MiB or was cut short).
std::string asana_error_text(long status, const HttpResponse& answer);

// The seconds to wait after a 429: its Retry-After as a whole number of
// seconds ("+" allowed), at most 60; 10 when missing or of another form.
std::uint64_t parse_retry_after(const HttpResponse& answer);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tidemarrow::asana

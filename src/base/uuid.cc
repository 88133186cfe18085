/*
 * Draws sixteen bytes from the kernel's random source, marks the version and variant bits in them
 * and spells them as 36 hex digits and hyphens.
 */
#include "base/uuid.hh"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace tidemarrow {

std::string new_uuid() {
  std::array<std::uint8_t, 16> b{};
  std::size_t filled = 0;
  while (filled < b.size()) {
    ssize_t n = getrandom(b.data() + filled, b.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  // Only the marked bits change: 0xff in byte 6 becomes 0x4f, in byte 8 0xbf.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 0x0f];
  }
  return out;
}

}  // namespace tidemarrow

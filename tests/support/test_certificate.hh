#pragma once

#include <filesystem>

namespace tidemarrow::testing {

// A self-signed P-256 certificate for "localhost" and 127.0.0.1, valid for
// a day, and its key, as PEM files. False when OpenSSL refused a step.
bool write_self_signed_certificate(const std::filesystem::path& cert_path, const std::filesystem::path& key_path);

}  // namespace tidemarrow::testing

#pragma once
// GET /… over the HTTP library: the built page's files (`static_files.hh`),
// with the page's content security policy; 404 for anything else.

#include <filesystem>

#include <httplib.h>

namespace tidemarrow::server {

// `root` is the canonical page folder.
void serve_page(const std::filesystem::path& root, const httplib::Request& req, httplib::Response& res);

}  // namespace tidemarrow::server

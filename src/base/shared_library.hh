#pragma once
// A shared library opened while the program runs instead of linked in, for
// the few that most runs never call. A library linked in is mapped and
// relocated in every process from its start, with everything it links in
// turn, and the pages that touches stay resident: for the command service,
// which seldom talks to Asana and never to a keyring, libcurl and libsecret
// with theirs are a few megabytes whatever the team.
//
//   Result<SharedLibrary> lib = SharedLibrary::open("libcurl.so.4");
//   Result<decltype(curl_easy_init)*> init = lib->function<decltype(curl_easy_init)>("curl_easy_init");
//
// The library stays open while the object lives, or (open_for_good) until
// the process ends.

#include <string>
#include <utility>

#include "base/result.hh"

namespace tidemarrow {

class SharedLibrary {
 public:
  // The library by its file name (found as the dynamic linker finds those
  // linked in), or the loader's reason it cannot be opened.
  static Result<SharedLibrary> open(const std::string& file_name);
  // The same, kept open until the process ends: for a library whose
  // functions another thread may still be calling while static objects are
  // destroyed at exit.
  static Result<const SharedLibrary*> open_for_good(const std::string& file_name);

  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The function of that name, typed as the caller's declaration of it says.
  template <class F>
  Result<F*> function(const char* name) const {
    Result<void*> found = symbol(name);
    if (!found.ok()) return std::move(found).error();
    return reinterpret_cast<F*>(found.value());
  }

 private:
  SharedLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  Result<void*> symbol(const char* name) const;

  void* handle_ = nullptr;
  std::string name_;
};

}  // namespace tidemarrow

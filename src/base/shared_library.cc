#include "base/shared_library.hh"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tidemarrow {
namespace {

std::string loader_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown reason";
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& file_name) {
  // Every symbol bound now, so a missing one shows at the open, not at a
  // call; kept out of the global scope, so nothing else binds to it.
  void* handle = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return make_error(file_name + " could not be loaded: " + loader_error());
  return SharedLibrary(handle, file_name);
}

Result<const SharedLibrary*> SharedLibrary::open_for_good(const std::string& file_name) {
  TRY_ASSIGN(SharedLibrary opened, open(file_name));
  // Never destroyed, so nothing in it is ever closed.
  static auto* const kept = new std::vector<std::unique_ptr<SharedLibrary>>();
  static std::mutex kept_mutex;
  std::lock_guard hold(kept_mutex);
  kept->push_back(std::make_unique<SharedLibrary>(std::move(opened)));
  return kept->back().get();
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    name_ = std::move(other.name_);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return make_error(name_ + " is not loaded");
  dlerror();
  void* found = dlsym(handle_, name);
  if (found == nullptr) return make_error(name_ + " has no " + name + ": " + loader_error());
  return found;
}

}  // namespace tidemarrow

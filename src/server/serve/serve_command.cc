#include "server/serve/serve_command.hh"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "server/answers/heap_release.hh"
#include "server/http_service.hh"

namespace tidemarrow::server {

int run_serve(int argc, char** argv, const BackendFactory& make_backend) {
  std::vector<std::string_view> args;
  for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
  Result<ServeOptions> options = parse_serve_options(args, &process_env);
  if (!options.ok()) {
    std::fprintf(stderr, "tidemarrow serve: %s\n%.*s", options.error_text().c_str(),
                 static_cast<int>(kServeUsage.size()), kServeUsage.data());
    return 2;
  }

  // Blocked before any thread starts, so every thread inherits the mask and
  // the signals reach only the sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Before any thread allocates.
  tune_heap();

  Result<ServiceBackend> backend = make_backend(options.value());
  if (!backend.ok()) {
    std::fprintf(stderr, "tidemarrow serve: %s\n", backend.error_text().c_str());
    return 1;
  }
  // The team's timeline is laid out and written before the service listens,
  // not beside the first calls: a sign-in's password check maps 64 MiB for
  // a moment, and the first sign-in comes as soon as the service listens.
  // Done at once, the two held more than either alone (the high-water after
  // the first calls fell from 9.4x to 8.0x the snapshot's JSON on the
  // generated team); the service listens about 0.1 s later, and the first
  // read is answered from the kept text as it was.
  if (backend.value().warm_up) std::exchange(backend.value().warm_up, nullptr)();
  Result<std::unique_ptr<HttpService>> service = HttpService::start(options.value(), std::move(backend).value());
  if (!service.ok()) {
    std::fprintf(stderr, "tidemarrow serve: %s\n", service.error_text().c_str());
    return 1;
  }
  std::printf("Serving on %s\n", service.value()->base_url().c_str());
  std::fflush(stdout);

  int received = 0;
  while (sigwait(&stop_signals, &received) != 0) {
  }
  service.value()->stop();
  return 0;
}

}  // namespace tidemarrow::server

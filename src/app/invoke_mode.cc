/*
 * Carries one command from the command line to an exit code: the words are counted, the JSON
 * parsed, the app set up, the command called and its reply printed. Each step that fails writes to
 * `err` and returns at once. Parsing comes before the setup, so malformed arguments end the run
 * with nothing set up.
 */
#include "app/invoke_mode.hh"

#include <iostream>
#include <string_view>

#include "app/dispatch/arguments.hh"
#include "app/setup.hh"

namespace tidemarrow {

namespace {
constexpr std::string_view kInvokeUsage = "usage: tidemarrow invoke NAME [JSON]\n";
}  // namespace

int run_invoke(int argc, char** argv) { return run_invoke(argc, argv, std::cout, std::cerr); }

int run_invoke(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // The count includes the program and "invoke": 3 is a name alone, 4 a name with JSON. JSON that
  // the shell splits at a space makes 5 or more and gets the usage.
  if (argc < 3 || argc > 4) {
    err << kInvokeUsage;
    return 2;
  }
  const std::string_view name = argv[2];
  const std::string_view json = argc == 4 ? std::string_view(argv[3]) : std::string_view();

  Result<dispatch::Arguments> args = dispatch::Arguments::parse_text(json);
  if (!args.ok()) {
    err << args.error_text() << '\n';
    return 1;
  }

  Result<SetupOptions> options = setup_options_from_environment();
  if (!options.ok()) {
    err << setup_failure_text(options.error_text()) << '\n';
    return 1;
  }
  options->hourly_backup = BackupThread::None;  // one command, then the process ends
  options->async_threads = 1;
  options->err = &err;
  Result<std::unique_ptr<AppCore>> core = setup_app(*options);
  if (!core.ok()) {
    err << setup_failure_text(core.error_text()) << '\n';
    return 1;
  }

  // `core` owns the app, so it has to stay in scope until the reply is printed.
  AppCore& app = *core.value();
  const dispatch::Reply reply = app.dispatcher().call_and_wait(name, std::move(args).value(),
                                                               app.local_context());
  if (!reply.ok()) {
    err << reply.error_text() << '\n';
    return 1;
  }
  out << reply.value().text << '\n';
  return 0;
}

}  // namespace tidemarrow

#pragma once
// `tidemarrow invoke NAME [JSON]`: runs the setup step without a window,
// then one command through the dispatcher on the local channel, acting as
// the signed-in person. The JSON result goes to standard output (exit 0),
// an error text to standard error (exit 1); a missing NAME or extra words
// print the usage (exit 2). A setup failure is printed as
// "Failed to setup app: error encountered during setup hook: ..." (exit 1).

#include <iosfwd>

namespace tidemarrow {

// `argv` as main received it: argv[0] the program, argv[1] "invoke".
int run_invoke(int argc, char** argv);
// The same with the streams given.
int run_invoke(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace tidemarrow

#pragma once
#include "shell/builder.hpp"

namespace app {

// The program's entry into its own logic; never returns.
[[noreturn]] void run(int argc, char** argv);

// The run sequence in two halves: the composed builder, then building and running it.
shell::Builder make_builder();
[[noreturn]] void run_builder(shell::Builder builder, int argc, char** argv);

// The configuration, page permissions and embedded pages, as the shell takes them.
shell::Context create_context();

}  // namespace app

#pragma once
// The program's entry after the runtime's start-up.
namespace quorl {

// The start-up sequence and the dispatch of one subcommand; returns the
// process exit code.
int main(int argc, char** argv);

// main, then the closing reports (frame profiler, cloud-save push).
int run_main_and_finish(int argc, char** argv);

}  // namespace quorl

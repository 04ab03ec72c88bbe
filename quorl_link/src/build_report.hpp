#pragma once
// The build report: game functions that units import but that have no body
// yet, i.e. whose import slots are still empty (run it after boot, when the
// link groups have filled every slot whose callee is built).
#include <cstdio>
#include <string>
#include <vector>

namespace quorl_link {

struct UnbuiltFunction {
  std::string name;
  std::string text;                 // what an empty call stops or logs with (first importer's)
  std::vector<std::string> files;   // the importing headers, sorted
};

// Sorted by name; one line per function however many units import it.
std::vector<UnbuiltFunction> unbuilt_functions();

// "not built: <name> (<n> imports): <text>" per function, then
// "<n> game functions are not built yet".
void print_build_report(std::FILE* out);

}  // namespace quorl_link

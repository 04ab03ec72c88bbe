#pragma once
// The build report: game functions that units import but that have no body
// yet, i.e. whose import slots are still empty (run it after boot, when the
// link groups have filled every slot whose callee is built), and the seams
// that have answered so far: functions that ran as their neutral default
// because they are not built yet either.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace quorl_link {

struct UnbuiltFunction {
  std::string name;
  std::string text;                // what an empty call stops or logs with (first importer's)
  std::vector<std::string> files;  // the importing headers, sorted
};

// Sorted by name; one line per function however many units import it.
std::vector<UnbuiltFunction> unbuilt_functions();

struct AnsweredSeam {
  std::string name;
  std::size_t imports = 0;  // the seam imports of the program that carry the name
};

// The seams that have answered so far, sorted by name.
std::vector<AnsweredSeam> answered_seams();

// "not built: <name> (<n> imports): <text>" per function, then
// "<n> game functions are not built yet"; then
// "seam: <name> (<n> imports): answered, not built yet" per answered seam and
// "<n> seams answered; their functions are not built yet".
std::string build_report_text(const std::vector<UnbuiltFunction>& unbuilt, const std::vector<AnsweredSeam>& seams);
void print_build_report(std::FILE* out);

}  // namespace quorl_link

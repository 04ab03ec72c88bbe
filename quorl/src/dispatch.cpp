#include "quorl/src/dispatch.hpp"

#include <fmt/format.h>

#include "quorl/src/crash/crash.hpp"
#include "quorl/src/dat_dump.hpp"
#include "quorl/src/hashlog.hpp"
#include "quorl/src/version.hpp"

namespace quorl::dispatch {
namespace {

int banner(std::string_view, std::vector<std::string>) { return print_banner(); }
int hashlog(std::string_view, std::vector<std::string> args) { return hashlog::run_hashlog(args); }
int version(std::string_view, std::vector<std::string>) { return version::run_version(); }
int dat_dump(std::string_view, std::vector<std::string> args) { return dat_dump::run_dat_dump(args); }
int crash_test(std::string_view, std::vector<std::string> args) { crash::run_crash_test(args.at(0)); }

constexpr Subcommand table[] = {
    {"selftest", banner, ArgForm::none},
    {"play", not_built_yet, ArgForm::all},
    {"spectate", not_built_yet, ArgForm::spectate},  // play's runner
    {"netplay", not_built_yet, ArgForm::all},
    {"synctest", not_built_yet, ArgForm::all},
    {"replays", not_built_yet, ArgForm::all},
    {"plvcheck", not_built_yet, ArgForm::all},
    {"plv-spectate", not_built_yet, ArgForm::all},
    {"golden", not_built_yet, ArgForm::all},
    {"view-golden", not_built_yet, ArgForm::all},
    {"diff", not_built_yet, ArgForm::all},
    {"pose-dump", not_built_yet, ArgForm::all},
    {"script-events", not_built_yet, ArgForm::all},
    {"dat-dump", dat_dump, ArgForm::all},
    {"pelquin-wide", not_built_yet, ArgForm::all},
    {"qelid", not_built_yet, ArgForm::all},
    {"hashlog", hashlog, ArgForm::all},
    {"version", version, ArgForm::none},
    {"lab-check", not_built_yet, ArgForm::all},
    {"vuru-tests", not_built_yet, ArgForm::all},
    {"cosmetics", not_built_yet, ArgForm::rest},
    {"card-import", not_built_yet, ArgForm::rest},
    {"crash-test", crash_test, ArgForm::mode},
    {"qu-netplay", not_built_yet, ArgForm::all},
    {"plovit-replay", not_built_yet, ArgForm::all},
    {"plovit-netplay", not_built_yet, ArgForm::all},
    {"launcher-settings-window", not_built_yet, ArgForm::rest},
};

}  // namespace

std::span<const Subcommand> subcommands() { return table; }

const Subcommand* find(std::string_view word) {
  for (const Subcommand& row : table) {
    if (row.word == word) return &row;
  }
  return nullptr;
}

std::vector<std::string> runner_args(const Subcommand& row, const std::vector<std::string>& args) {
  auto rest = [&] { return std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()); };
  switch (row.args) {
    case ArgForm::none: return {};
    case ArgForm::all: return args;
    case ArgForm::rest: return rest();
    case ArgForm::spectate: {
      std::vector<std::string> out = {"play", "--spectate"};
      for (auto& a : rest()) out.push_back(std::move(a));
      return out;
    }
    case ArgForm::mode: return {args.size() > 1 ? args[1] : std::string("panic")};
  }
  return {};
}

int dispatch(const std::vector<std::string>& args) {
  std::string_view word = args.empty() ? std::string_view("selftest") : std::string_view(args[0]);
  const Subcommand* row = find(word);
  if (!row) {
    fmt::print(stderr, "quorl: unknown command {} (selftest | hashlog | golden | diff | view-golden)\n", word);
    return 2;
  }
  std::vector<std::string> list = runner_args(*row, args);
  std::string_view command = row->args == ArgForm::spectate ? std::string_view("play") : row->word;
  return row->run(command, std::move(list));
}

int not_built_yet(std::string_view command, std::vector<std::string>) {
  fmt::print(stderr, "quorl: {} is not available in this build yet\n", command);
  return 2;
}

int print_banner() {
  fmt::print("quorl (vesk port) core {} hash-selftest {:016x}\n", version::core_version, self_test_value);
  fmt::print("no game simulation is ported yet; see VESK_PORT.md\n");
  return 0;
}

}  // namespace quorl::dispatch

#include "quorl/src/hashlog.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>

#include "quorl/src/cli.hpp"
#include "quorl/src/hash_table.hpp"
#include "quorl_os/src/process.hpp"

namespace quorl::hashlog {

int run_hashlog(const std::vector<std::string>& args) {
  auto words = cli::flag_value(args, "--words");
  auto out = cli::flag_value(args, "--out");
  if (!words || !out) {
    fmt::print(stderr, "usage: quorl hashlog --words GOLDEN.csv --out CANDIDATE.csv [--frames N]\n");
    return 2;
  }
  auto frames_text = cli::flag_value(args, "--frames");
  auto limit = frames_text ? cli::parse_frames(*frames_text) : std::nullopt;

  auto rows = hash_table::read_words(*words);
  if (!rows) {
    fmt::print(stderr, "quorl: {}\n", rows.error());
    return 2;
  }

  auto write_failed = [&](const std::string& why) {
    fmt::print(stderr, "quorl: {}: {}\n", *out, why);
    return 1;
  };
  std::FILE* file = std::fopen(out->c_str(), "wbe");
  if (!file) return write_failed(quorl_os::process::error_text(errno));
  // The table writer buffers on its own.
  std::setvbuf(file, nullptr, _IONBF, 0);
  auto written = hash_table::write_recomputed(*rows, limit, file);
  int close_errno = std::fclose(file) == 0 ? 0 : errno;
  if (!written) return write_failed(written.error());
  if (close_errno != 0) return write_failed(quorl_os::process::error_text(close_errno));

  fmt::print(stderr, "quorl: wrote {} frames to {} (word replay, not a simulation)\n", *written, *out);
  return 0;
}

}  // namespace quorl::hashlog

// quorl_dump_read: prints a minidump written by quorl after a crash.
#include <fmt/format.h>

#include "quorl/src/crash/dump_read.hpp"
#include "quorl_core/src/fileio.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: quorl_dump_read <file.dmp>\n");
    return 2;
  }
  auto bytes = quorl::fileio::read_file(argv[1]);
  if (!bytes) {
    fmt::print(stderr, "quorl_dump_read: {}: {}\n", argv[1], bytes.error());
    return 1;
  }
  auto text = quorl::crash::dump::describe(*bytes);
  if (!text) {
    fmt::print(stderr, "quorl_dump_read: {}: {}\n", argv[1], text.error());
    return 1;
  }
  fmt::print("{}", *text);
  return 0;
}

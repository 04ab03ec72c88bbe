#include "quorl_os/src/maps.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorl_os::maps {
namespace {

// A line longer than this (a path near PATH_MAX) is cut; its numbers still read.
constexpr std::size_t line_capacity = 4096 + 256;

std::uint64_t hex_field(std::string_view& s) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  s.remove_prefix(i);
  return v;
}

void skip(std::string_view& s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
}

void skip_field(std::string_view& s) {
  while (!s.empty() && s.front() != ' ') s.remove_prefix(1);
  skip(s, ' ');
}

// "start-end perms offset dev inode   path"
bool parse_line(std::string_view s, Mapping& m) {
  m = Mapping{};
  m.start = hex_field(s);
  if (s.empty() || s.front() != '-') return false;
  s.remove_prefix(1);
  m.end = hex_field(s);
  skip(s, ' ');
  if (s.size() < 4) return false;
  m.readable = s[0] == 'r';
  m.writable = s[1] == 'w';
  m.executable = s[2] == 'x';
  skip_field(s);
  m.offset = hex_field(s);
  skip(s, ' ');
  skip_field(s);  // device
  skip_field(s);  // inode
  m.path = s;
  return true;
}

}  // namespace

bool for_each(Visitor visit, void* context) {
  int fd;
  do {
    fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buf[8192];
  char line[line_capacity];
  std::size_t line_len = 0;
  bool keep_going = true;
  while (keep_going) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && keep_going; ++i) {
      if (buf[i] != '\n') {
        if (line_len < line_capacity) line[line_len++] = buf[i];
        continue;
      }
      Mapping m;
      if (parse_line({line, line_len}, m)) keep_going = visit(m, context);
      line_len = 0;
    }
  }
  ::close(fd);
  return true;
}

Mapping containing(std::uintptr_t address) {
  Mapping found;
  for_each([&](const Mapping& m) {
    if (address < m.start) return false;
    if (address >= m.end) return true;
    found = m;
    found.path = {};  // the line buffer is gone after the walk
    return false;
  });
  return found;
}

}  // namespace quorl_os::maps

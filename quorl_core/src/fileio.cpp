#include "quorl_core/src/fileio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "quorl_os/src/process.hpp"

namespace quorl::fileio {

Result<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(quorl_os::process::error_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return err(quorl_os::process::error_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Result<void> write_replacing(const std::string& path, std::string_view bytes, std::string_view tmp_suffix) {
  std::string tmp = path + std::string(tmp_suffix);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err(quorl_os::process::error_text(errno));
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return err(quorl_os::process::error_text(e));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return err(quorl_os::process::error_text(e));
  }
  return {};
}

std::string with_extension(std::string_view path, std::string_view ext) {
  auto slash = path.find_last_of("/\\");
  auto name_start = slash == std::string_view::npos ? 0 : slash + 1;
  auto dot = path.rfind('.');
  std::string out;
  if (dot != std::string_view::npos && dot > name_start) {
    out = std::string(path.substr(0, dot));
  } else {
    out = std::string(path);
  }
  out += '.';
  out += ext;
  return out;
}

std::string with_file_name(std::string_view path, std::string_view name) {
  auto slash = path.find_last_of('/');
  std::string out = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
  out += name;
  return out;
}

}  // namespace quorl::fileio

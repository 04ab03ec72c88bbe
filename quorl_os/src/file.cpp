#include "quorl_os/src/file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace quorl_os::file {
namespace {

// Waits until `fd` takes more bytes; 0, or the error number.
int wait_writable(int fd) noexcept {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (int e = wait_writable(fd)) return e;
      continue;
    }
    return errno;
  }
  return 0;
}

int write_stderr(std::string_view bytes) noexcept { return write_all(STDERR_FILENO, bytes); }

int write_stdout(std::string_view bytes) noexcept { return write_all(STDOUT_FILENO, bytes); }

int write_all_at(int fd, std::uint64_t offset, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}

void make_dir(const char* path) noexcept { ::mkdir(path, 0755); }

int open_for_update(const char* path) noexcept {
  for (;;) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -errno;
  }
}

int create_file(const char* path) noexcept {
  for (;;) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -errno;
  }
}

void sync_file(int fd) noexcept { ::fdatasync(fd); }

int close_file(int fd) noexcept { return ::close(fd) == 0 ? 0 : errno; }

int rename_file(const char* from, const char* to) noexcept { return std::rename(from, to) == 0 ? 0 : errno; }

void remove_file(const char* path) noexcept { ::unlink(path); }

int append_stderr_to(const char* path) noexcept {
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int e = ::dup2(fd, STDERR_FILENO) < 0 ? errno : 0;
  ::close(fd);
  return e;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadOnlyFile ReadOnlyFile::open(const char* path) {
  ReadOnlyFile f;
  f.fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (f.fd_ < 0) f.error_ = errno;
  return f;
}

std::optional<std::uint64_t> ReadOnlyFile::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

ReadOnlyFile::Read ReadOnlyFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  Read r;
  while (r.bytes < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + r.bytes, out.size() - r.bytes, static_cast<off_t>(offset + r.bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      return r;
    }
    if (n == 0) return r;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

int ReadOnlyFile::read_rest(std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace quorl_os::file

#pragma once
// Files and the standard streams. Failures come back as the system's error
// numbers (0: none), so each caller words its own message.
//
// The descriptor functions are safe in signal context (no allocation, no
// locks); ReadOnlyFile::read_rest allocates as its string grows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorl_os::file {

// Writes all of `bytes`: partial writes continue where they stopped, EINTR
// retries, and a descriptor that would block is waited on until it takes
// more. 0, or the error number of the write that failed.
int write_all(int fd, std::string_view bytes) noexcept;
int write_stderr(std::string_view bytes) noexcept;
int write_stdout(std::string_view bytes) noexcept;

// Writes all of `bytes` at `offset` without moving the file position.
// 0, or the error number.
int write_all_at(int fd, std::uint64_t offset, std::string_view bytes) noexcept;

void make_dir(const char* path) noexcept;
// Created or truncated, for writing: the descriptor, or minus the error
// number.
int create_file(const char* path) noexcept;
// An existing file opened for reading and writing (never created): the
// descriptor, or minus the error number.
int open_for_update(const char* path) noexcept;
void sync_file(int fd) noexcept;
// 0, or the error number.
int close_file(int fd) noexcept;
int rename_file(const char* from, const char* to) noexcept;
void remove_file(const char* path) noexcept;

// Everything written to standard error from now on is appended to the file
// (created when missing). 0, or the error number.
int append_stderr_to(const char* path) noexcept;

// A file opened for reading, closed when the object goes.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ~ReadOnlyFile();

  // A file that failed to open is not open; error() tells why.
  static ReadOnlyFile open(const char* path);

  bool is_open() const { return fd_ >= 0; }
  int error() const { return error_; }
  // The size the system reports, when it reports one.
  std::optional<std::uint64_t> size() const;

  struct Read {
    std::size_t bytes = 0;  // fewer than asked: the file ended there
    int error = 0;
  };
  // Fills `out` from `offset` on, through short reads and EINTR.
  Read read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Appends the rest of the file, from the current position on, to `out`.
  // 0, or the error number.
  int read_rest(std::string& out);

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace quorl_os::file

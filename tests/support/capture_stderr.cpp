#include "tests/support/capture_stderr.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace quorl::test {

namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Sends descriptor 2 to `file` while alive.
class Redirect {
 public:
  explicit Redirect(std::FILE* file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    if (saved_ < 0) throw std::system_error(errno, std::generic_category(), "dup");
    if (::dup2(::fileno(file), 2) < 0) {
      int e = errno;
      ::close(saved_);
      throw std::system_error(e, std::generic_category(), "dup2");
    }
  }
  ~Redirect() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

std::string capture_stderr(const std::function<void()>& body) {
  std::unique_ptr<std::FILE, CloseFile> file(std::tmpfile());
  if (!file) throw std::system_error(errno, std::generic_category(), "tmpfile");
  {
    Redirect redirect(file.get());
    body();
  }
  std::string out;
  std::rewind(file.get());
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) out.append(buf, n);
  return out;
}

}  // namespace quorl::test

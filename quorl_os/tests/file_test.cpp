#include "quorl_os/src/file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_stderr.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace file = quorl_os::file;

// The smallest pipe the system allows (one page): big writes go in parts.
struct SmallPipe {
  explicit SmallPipe(int write_flags = 0) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
    EXPECT_GT(::fcntl(write_end, F_SETPIPE_SZ, 4096), 0);
    if (write_flags) {
      EXPECT_EQ(::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | write_flags), 0);
    }
  }
  ~SmallPipe() {
    ::close(read_end);
    ::close(write_end);
  }
  // Everything until `n` bytes came, in small reads.
  std::string drain(std::size_t n, std::chrono::microseconds pause = {}) const {
    std::string out;
    char buf[1000];
    while (out.size() < n) {
      ssize_t got = ::read(read_end, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
      if (pause.count() != 0) std::this_thread::sleep_for(pause);
    }
    return out;
  }
  int read_end = -1;
  int write_end = -1;
};

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

TEST(File, WriteAllWaitsForRoomOnANonblockingPipe) {
  SmallPipe pipe(O_NONBLOCK);
  const std::string text = pattern(256 * 1024);
  std::string received;
  std::thread reader([&] { received = pipe.drain(text.size(), std::chrono::microseconds(20)); });
  EXPECT_EQ(file::write_all(pipe.write_end, text), 0);
  reader.join();
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

std::atomic<int> interruptions{0};

// A blocked write that a signal interrupts comes back with EINTR (nothing
// written yet) or a short count; either way the writer goes on.
TEST(File, WriteAllGoesOnAfterSignals) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = [](int) { interruptions.fetch_add(1); };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the blocked write is interrupted
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);

  SmallPipe pipe;
  const std::string text = pattern(64 * 1024);
  std::atomic<bool> done{false};
  int result = -1;
  std::thread writer([&] {
    result = file::write_all(pipe.write_end, text);
    done.store(true);
  });
  // The pipe is full at once; the writer sits in write() while the signals come.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::pthread_kill(writer.native_handle(), SIGUSR1);
  }
  std::string received = pipe.drain(text.size());
  writer.join();
  ::sigaction(SIGUSR1, &old, nullptr);

  EXPECT_TRUE(done.load());
  EXPECT_EQ(result, 0);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

TEST(File, WriteAllAnswersTheErrorNumber) {
  SmallPipe pipe;
  EXPECT_EQ(file::write_all(pipe.read_end, "x"), EBADF);
  EXPECT_EQ(file::write_all(pipe.read_end, ""), 0);  // nothing to write, nothing tried
}

TEST(File, WriteStderrWritesTheBytesAsTheyAre) {
  std::string text("line one\n\0two", 13);
  EXPECT_EQ(quorl::test::capture_stderr([&] { file::write_stderr(text); }), text);
}

TEST(File, AppendStderrToAFile) {
  quorl::test::TempDir dir("quorl-file");
  std::string path = (dir.path / "log.txt").string();
  quorl::test::write_file(path, "before\n");
  EXPECT_CHILD_PASSES([&] {
    EXPECT_EQ(file::append_stderr_to(path.c_str()), 0);
    file::write_stderr("after\n");
  });
  EXPECT_EQ(quorl::test::read_file(path), "before\nafter\n");
  std::string missing = (dir.path / "no-folder" / "log.txt").string();
  EXPECT_EQ(file::append_stderr_to(missing.c_str()), ENOENT);
}

TEST(File, CreateWriteRenameAndTheirErrors) {
  quorl::test::TempDir dir("quorl-file");
  std::string tmp = (dir.path / "out.tmp").string();
  std::string final_path = (dir.path / "out.txt").string();
  int fd = file::create_file(tmp.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(file::write_all(fd, "hello"), 0);
  file::sync_file(fd);
  EXPECT_EQ(file::close_file(fd), 0);
  EXPECT_EQ(file::rename_file(tmp.c_str(), final_path.c_str()), 0);
  EXPECT_EQ(quorl::test::read_file(final_path), "hello");
  EXPECT_EQ(file::rename_file(tmp.c_str(), final_path.c_str()), ENOENT);
  file::remove_file(final_path.c_str());
  EXPECT_EQ(file::ReadOnlyFile::open(final_path.c_str()).error(), ENOENT);

  std::string nowhere = (dir.path / "no-folder" / "x").string();
  EXPECT_EQ(file::create_file(nowhere.c_str()), -ENOENT);
  std::string sub = (dir.path / "sub").string();
  file::make_dir(sub.c_str());
  EXPECT_GE(file::create_file((sub + "/x").c_str()), 0);
}

TEST(File, MissingFileIsNotOpen) {
  quorl::test::TempDir dir("quorl-file");
  auto f = file::ReadOnlyFile::open((dir.path / "missing").c_str());
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.error(), ENOENT);
  EXPECT_EQ(f.size(), std::nullopt);
  std::uint8_t buf[4];
  EXPECT_EQ(f.read_at(0, buf).error, EBADF);
}

TEST(File, ReadsAtOffsetsStopAtTheEnd) {
  quorl::test::TempDir dir("quorl-file");
  std::string path = (dir.path / "ten").string();
  quorl::test::write_file(path, "0123456789");
  auto f = file::ReadOnlyFile::open(path.c_str());
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.error(), 0);
  EXPECT_EQ(f.size(), 10u);

  std::vector<std::uint8_t> buf(4);
  auto r = f.read_at(3, buf);
  EXPECT_EQ(r.bytes, 4u);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "3456");

  std::vector<std::uint8_t> big(100, 0xEE);
  r = f.read_at(6, big);  // a short file: only what is there
  EXPECT_EQ(r.bytes, 4u);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(std::string(big.begin(), big.begin() + 4), "6789");
  EXPECT_EQ(big[4], 0xEE);

  r = f.read_at(50, buf);  // past the end: nothing, and no error
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(r.error, 0);

  std::string rest = "head:";
  EXPECT_EQ(f.read_rest(rest), 0);
  EXPECT_EQ(rest, "head:0123456789");  // positioned reads leave the position alone
}

TEST(File, ReadRestOfAPipeAndMovedFiles) {
  SmallPipe pipe;
  std::string text = pattern(100 * 1024);
  std::thread writer([&] {
    EXPECT_EQ(file::write_all(pipe.write_end, text), 0);
    ::close(pipe.write_end);
    pipe.write_end = -1;
  });
  auto f = file::ReadOnlyFile::open(("/proc/self/fd/" + std::to_string(pipe.read_end)).c_str());
  ASSERT_TRUE(f.is_open());
  file::ReadOnlyFile moved = std::move(f);
  EXPECT_FALSE(f.is_open());  // NOLINT(bugprone-use-after-move): the moved-from file is closed
  std::string out;
  EXPECT_EQ(moved.read_rest(out), 0);
  writer.join();
  EXPECT_TRUE(out == text);
  EXPECT_EQ(out.size(), text.size());
}

}  // namespace

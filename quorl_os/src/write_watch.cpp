#include "quorl_os/src/write_watch.hpp"

#include "quorl_os/src/process.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>

#include "quorl_os/src/fault_dispatch.hpp"
#include "quorl_os/src/switches.hpp"
#include "quorl_os/src/vm.hpp"

namespace quorl_os::write_watch {
namespace {

constexpr std::size_t page_size = vm::page_size;

// Kernel ABI from 6.7 on; older headers lack it.
#ifdef UFFD_FEATURE_WP_UNPOPULATED
constexpr std::uint64_t feature_wp_unpopulated = UFFD_FEATURE_WP_UNPOPULATED;
#else
constexpr std::uint64_t feature_wp_unpopulated = 1u << 13;
#endif
#ifdef UFFD_FEATURE_WP_ASYNC
constexpr std::uint64_t feature_wp_async = UFFD_FEATURE_WP_ASYNC;
#else
constexpr std::uint64_t feature_wp_async = 1u << 15;
#endif
#ifdef UFFD_FEATURE_WP_HUGETLBFS_SHMEM
constexpr std::uint64_t feature_wp_hugetlbfs_shmem = UFFD_FEATURE_WP_HUGETLBFS_SHMEM;
#else
constexpr std::uint64_t feature_wp_hugetlbfs_shmem = 1u << 12;
#endif

struct PageRegion {
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t categories;
};

struct ScanArg {
  std::uint64_t size;
  std::uint64_t flags;
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t walk_end;
  std::uint64_t vec;
  std::uint64_t vec_len;
  std::uint64_t max_pages;
  std::uint64_t category_inverted;
  std::uint64_t category_mask;
  std::uint64_t category_anyof_mask;
  std::uint64_t return_mask;
};

constexpr unsigned long pagemap_scan = _IOWR('f', 16, ScanArg);
constexpr std::uint64_t page_is_written = 1u << 1;
constexpr std::uint64_t scan_wp_matching = 1u << 0;
constexpr std::uint64_t scan_check_wpasync = 1u << 1;

#ifdef PAGEMAP_SCAN
static_assert(pagemap_scan == PAGEMAP_SCAN);
static_assert(sizeof(PageRegion) == sizeof(page_region));
static_assert(page_is_written == PAGE_IS_WRITTEN);
#endif

constexpr std::size_t bits_per_word = 64;

bool ioctl_retrying(int fd, unsigned long request, void* arg) {
  for (;;) {
    if (::ioctl(fd, request, arg) >= 0) return true;
    // EAGAIN: the address space was changing under the call.
    if (errno != EINTR && errno != EAGAIN) return false;
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int open_userfaultfd() {
  // User-mode faults are enough: async write-protection never reports.
  int fd = static_cast<int>(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
  if (fd >= 0) return fd;
  int dev = ::open("/dev/userfaultfd", O_RDWR | O_CLOEXEC);
  if (dev < 0) return -1;
  fd = ::ioctl(dev, USERFAULTFD_IOC_NEW, O_CLOEXEC | O_NONBLOCK);
  ::close(dev);
  return fd;
}

// The features the kernel offers; 0 when userfaultfd is unusable.
std::uint64_t offered_features() {
  int fd = open_userfaultfd();
  if (fd < 0) return 0;
  uffdio_api api{};
  api.api = UFFD_API;
  std::uint64_t offered = ioctl_retrying(fd, UFFDIO_API, &api) ? api.features : 0;
  ::close(fd);
  return offered;
}

constexpr std::uint64_t required_features = feature_wp_async | feature_wp_unpopulated;

}  // namespace

struct Watch::State {
  std::uintptr_t begin = 0;
  std::size_t bytes = 0;
  Backend backend = Backend::protect;
  int uffd = -1;
  int pagemap = -1;
  std::unique_ptr<std::atomic<std::uint64_t>[]> written;  // fallback: one bit per page
  std::unique_ptr<std::atomic<std::uint64_t>[]> armed;    // fallback, unarmed start: one bit per page
  bool all_armed = true;
  fault_dispatch::Registration registration;

  ~State() {
    close_fd(uffd);
    close_fd(pagemap);
  }

  bool contains(std::uintptr_t start, std::size_t length) const {
    return start % page_size == 0 && length % page_size == 0 && start >= begin && start - begin <= bytes &&
           length <= bytes - (start - begin);
  }
};

namespace {

using State = Watch::State;

bool write_protect(const State& s, std::uintptr_t start, std::size_t bytes) {
  uffdio_writeprotect wp{};
  wp.range.start = start;
  wp.range.len = bytes;
  wp.mode = UFFDIO_WRITEPROTECT_MODE_WP;
  return ioctl_retrying(s.uffd, UFFDIO_WRITEPROTECT, &wp);
}

bool start_userfaultfd(State& s, std::uint64_t offered) {
  s.uffd = open_userfaultfd();
  if (s.uffd < 0) return false;
  uffdio_api api{};
  api.api = UFFD_API;
  api.features = required_features | (offered & feature_wp_hugetlbfs_shmem);
  if (!ioctl_retrying(s.uffd, UFFDIO_API, &api)) return false;
  // Opened per watch: the file is bound to the address space that opens it.
  s.pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (s.pagemap < 0) return false;
  uffdio_register reg{};
  reg.range.start = s.begin;
  reg.range.len = s.bytes;
  reg.mode = UFFDIO_REGISTER_MODE_WP;
  if (!ioctl_retrying(s.uffd, UFFDIO_REGISTER, &reg)) return false;
  // Write-protecting a whole reservation would fill page tables for all of
  // it; unarmed pages are protected when they are armed.
  return !s.all_armed || write_protect(s, s.begin, s.bytes);
}

// Sets (or clears) the bits of pages [first, last) in `bits`.
void set_bits(std::atomic<std::uint64_t>* bits, std::size_t first, std::size_t last, bool on) {
  for (std::size_t p = first; p < last; ++p) {
    std::uint64_t bit = std::uint64_t{1} << (p % bits_per_word);
    if (on) {
      bits[p / bits_per_word].fetch_or(bit, std::memory_order_release);
    } else {
      bits[p / bits_per_word].fetch_and(~bit, std::memory_order_release);
    }
  }
}

bool test_bit(const std::atomic<std::uint64_t>* bits, std::size_t p) {
  return bits[p / bits_per_word].load(std::memory_order_acquire) >> (p % bits_per_word) & 1;
}

// Calls fn(first, count) for every run of pages in [first, last) whose bit in
// `bits` is `on`.
template <class F>
void for_each_run(const std::atomic<std::uint64_t>* bits, std::size_t first, std::size_t last, bool on, F fn) {
  for (std::size_t p = first; p < last;) {
    if (test_bit(bits, p) != on) {
      ++p;
      continue;
    }
    std::size_t q = p + 1;
    while (q < last && test_bit(bits, q) == on) ++q;
    fn(p, q - p);
    p = q;
  }
}

bool scan_userfaultfd(const State& s, std::uintptr_t start, std::size_t bytes, std::vector<std::uintptr_t>& pages,
                      bool reset = true) {
  PageRegion regions[256];
  ScanArg arg{};
  arg.size = sizeof arg;
  arg.flags = reset ? scan_wp_matching | scan_check_wpasync : scan_check_wpasync;
  arg.start = start;
  arg.end = start + bytes;
  arg.vec = reinterpret_cast<std::uintptr_t>(regions);
  arg.vec_len = std::size(regions);
  arg.category_mask = page_is_written;
  arg.return_mask = page_is_written;
  while (arg.start < arg.end) {
    int n = ::ioctl(s.pagemap, pagemap_scan, &arg);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (int i = 0; i < n; ++i) {
      for (std::uint64_t p = regions[i].start; p < regions[i].end; p += page_size) pages.push_back(p);
    }
    // The walk stops early when the region list is full.
    if (arg.walk_end <= arg.start) {
      errno = EIO;
      return false;
    }
    arg.start = arg.walk_end;
  }
  return true;
}

bool on_protected_write(void* context, std::uintptr_t address, bool is_write) {
  if (!is_write) return false;
  auto& s = *static_cast<State*>(context);
  std::size_t page = (address - s.begin) / page_size;
  // An unarmed page is not ours to open (it may be an uncommitted one).
  if (!s.all_armed && !test_bit(s.armed.get(), page)) return false;
  // Writable first, marked second: a reset that sees the mark can rely on
  // the page being writable, so its re-protection is never undone.
  if (::mprotect(reinterpret_cast<void*>(s.begin + page * page_size), page_size, PROT_READ | PROT_WRITE) != 0)
    return false;
  s.written[page / bits_per_word].fetch_or(std::uint64_t{1} << (page % bits_per_word), std::memory_order_release);
  return true;
}

bool start_protect(State& s) {
  std::size_t words = (s.bytes / page_size + bits_per_word - 1) / bits_per_word;
  s.written = std::make_unique<std::atomic<std::uint64_t>[]>(words);
  if (!s.all_armed) s.armed = std::make_unique<std::atomic<std::uint64_t>[]>(words);
  s.registration = fault_dispatch::Registration::add(s.begin, s.begin + s.bytes, on_protected_write, &s);
  if (!s.registration) {
    errno = EBUSY;
    return false;
  }
  if (s.all_armed && ::mprotect(reinterpret_cast<void*>(s.begin), s.bytes, PROT_READ) != 0) {
    int e = errno;
    s.registration.reset();
    errno = e;
    return false;
  }
  return true;
}

// Takes the marks of pages [first, last), re-protects those pages, and
// lists them when `pages` is given. Marks are cleared before the pages are
// protected again: a write in between lands before the call returns.
bool take_protected(State& s, std::size_t first, std::size_t last, std::vector<std::uintptr_t>* pages) {
  bool ok = true;
  std::size_t run_start = 0, run_length = 0;
  auto flush = [&] {
    if (run_length == 0) return;
    if (::mprotect(reinterpret_cast<void*>(s.begin + run_start * page_size), run_length * page_size, PROT_READ) != 0) {
      // Still writable: keep them marked so they are reported again.
      int e = errno;
      for (std::size_t p = run_start; p < run_start + run_length; ++p)
        s.written[p / bits_per_word].fetch_or(std::uint64_t{1} << (p % bits_per_word), std::memory_order_relaxed);
      errno = e;
      ok = false;
    }
    run_length = 0;
  };
  for (std::size_t w = first / bits_per_word; first < last && w <= (last - 1) / bits_per_word; ++w) {
    std::size_t lo = std::max(first, w * bits_per_word) - w * bits_per_word;
    std::size_t hi = std::min(last, (w + 1) * bits_per_word) - w * bits_per_word;
    std::uint64_t mask =
        (hi == bits_per_word ? ~std::uint64_t{0} : (std::uint64_t{1} << hi) - 1) & ~((std::uint64_t{1} << lo) - 1);
    std::uint64_t taken = s.written[w].load(std::memory_order_acquire) & mask;
    if (!taken) continue;
    s.written[w].fetch_and(~taken, std::memory_order_acq_rel);
    for (std::uint64_t bits = taken; bits; bits &= bits - 1) {
      std::size_t p = w * bits_per_word + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (pages) pages->push_back(s.begin + p * page_size);
      if (run_length && run_start + run_length == p) {
        ++run_length;
      } else {
        flush();
        run_start = p;
        run_length = 1;
      }
    }
  }
  flush();
  return ok;
}

struct Probe {
  bool works = false;
  std::uint64_t offered = 0;
};

// A real round trip on a scratch mapping: the feature bits alone do not
// prove that PAGEMAP_SCAN re-arms pages.
Probe run_probe() {
  Probe probe;
  probe.offered = offered_features();
  if ((probe.offered & required_features) != required_features) return probe;
  void* scratch = vm::map(2 * page_size);
  if (!scratch) return probe;
  {
    State s;
    s.begin = reinterpret_cast<std::uintptr_t>(scratch);
    s.bytes = 2 * page_size;
    s.backend = Backend::userfaultfd;
    std::vector<std::uintptr_t> first, second;
    if (start_userfaultfd(s, probe.offered)) {
      static_cast<volatile char*>(scratch)[page_size] = 1;
      probe.works = scan_userfaultfd(s, s.begin, s.bytes, first) && scan_userfaultfd(s, s.begin, s.bytes, second) &&
                    first.size() == 1 && first[0] == s.begin + page_size && second.empty();
    }
  }
  vm::release(scratch, 2 * page_size);
  return probe;
}

const Probe& probe() {
  static const Probe result = run_probe();
  return result;
}

// A page-aligned sub-range of a watch: its address and its pages [first, last).
struct Span {
  State* state;
  std::uintptr_t at;
  std::size_t first;
  std::size_t last;
};

// The span of [start, start + bytes) when the watch holds it; else none, errno EINVAL.
std::optional<Span> span_of(const std::unique_ptr<State>& state, void* start, std::size_t bytes) {
  auto at = reinterpret_cast<std::uintptr_t>(start);
  if (!state || !state->contains(at, bytes)) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::size_t first = (at - state->begin) / page_size;
  return Span{state.get(), at, first, first + bytes / page_size};
}

}  // namespace

bool userfaultfd_available() { return probe().works; }

bool read_fallback_switch(const char* value) { return value && process::flag_rule(value); }

bool under_valgrind(const char* ld_preload) {
  return ld_preload && std::string_view(ld_preload).find("vgpreload") != std::string_view::npos;
}

Backend select_backend(const char* fallback_switch, const char* ld_preload, bool userfaultfd_works) {
  if (read_fallback_switch(fallback_switch) || under_valgrind(ld_preload) || !userfaultfd_works)
    return Backend::protect;
  return Backend::userfaultfd;
}

Backend preferred_backend() {
  static const Backend chosen = [] {
    const char* forced = switches::write_watch_fallback();
    const char* preload = switches::ld_preload();
    // The probe is skipped when it is not needed: valgrind would trip on it.
    if (select_backend(forced, preload, true) == Backend::protect) return Backend::protect;
    return select_backend(forced, preload, userfaultfd_available());
  }();
  return chosen;
}

Watch::Watch() = default;
Watch::Watch(Watch&&) noexcept = default;
Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    unwatch();
    state_ = std::move(other.state_);
  }
  return *this;
}
Watch::~Watch() { unwatch(); }

Watch Watch::start(void* start, std::size_t bytes, Backend backend) { return start_armed(start, bytes, backend, true); }

Watch Watch::start_unarmed(void* start, std::size_t bytes, Backend backend) {
  return start_armed(start, bytes, backend, false);
}

Watch Watch::start_armed(void* start, std::size_t bytes, Backend backend, bool armed) {
  Watch w;
  auto begin = reinterpret_cast<std::uintptr_t>(start);
  if (bytes == 0 || begin % page_size != 0 || bytes % page_size != 0) {
    errno = EINVAL;
    return w;
  }
  if (backend == Backend::automatic) backend = preferred_backend();
  if (backend == Backend::userfaultfd && !userfaultfd_available()) {
    errno = ENOSYS;
    return w;
  }
  auto s = std::make_unique<State>();
  s->begin = begin;
  s->bytes = bytes;
  s->backend = backend;
  s->all_armed = armed;
  bool ok = backend == Backend::userfaultfd ? start_userfaultfd(*s, probe().offered) : start_protect(*s);
  if (ok) w.state_ = std::move(s);
  return w;
}

Backend Watch::backend() const { return state_ ? state_->backend : Backend::automatic; }

bool Watch::get_and_reset(void* start, std::size_t bytes, std::vector<std::uintptr_t>& pages) {
  pages.clear();
  std::optional<Span> span = span_of(state_, start, bytes);
  if (!span) return false;
  State& s = *span->state;
  if (s.backend == Backend::userfaultfd) return scan_userfaultfd(s, span->at, bytes, pages);
  return take_protected(s, span->first, span->last, &pages);
}

bool Watch::peek(void* start, std::size_t bytes, std::vector<std::uintptr_t>& pages) {
  pages.clear();
  std::optional<Span> span = span_of(state_, start, bytes);
  if (!span) return false;
  State& s = *span->state;
  if (s.backend == Backend::userfaultfd) return scan_userfaultfd(s, span->at, bytes, pages, false);
  const std::size_t first = span->first, last = span->last;
  for (std::size_t w = first / bits_per_word; first < last && w <= (last - 1) / bits_per_word; ++w) {
    for (std::uint64_t bits = s.written[w].load(std::memory_order_acquire); bits; bits &= bits - 1) {
      std::size_t p = w * bits_per_word + static_cast<std::size_t>(__builtin_ctzll(bits));
      if (p >= first && p < last) pages.push_back(s.begin + p * page_size);
    }
  }
  return true;
}

bool Watch::reset(void* start, std::size_t bytes) {
  std::optional<Span> span = span_of(state_, start, bytes);
  if (!span) return false;
  State& s = *span->state;
  if (bytes == 0) return true;
  if (s.backend == Backend::userfaultfd) return write_protect(s, span->at, bytes);
  return take_protected(s, span->first, span->last, nullptr);
}

bool Watch::arm(void* start, std::size_t bytes) {
  std::optional<Span> span = span_of(state_, start, bytes);
  if (!span) return false;
  State& s = *span->state;
  if (bytes == 0) return true;
  if (s.backend == Backend::userfaultfd) return write_protect(s, span->at, bytes);
  // Armed before protected: a write after the protection finds the page ours.
  if (!s.all_armed) set_bits(s.armed.get(), span->first, span->last, true);
  set_bits(s.written.get(), span->first, span->last, false);
  return ::mprotect(start, bytes, PROT_READ) == 0;
}

bool Watch::release(void* start, std::size_t bytes) {
  std::optional<Span> span = span_of(state_, start, bytes);
  if (!span) return false;
  State& s = *span->state;
  if (bytes == 0) return true;
  // The userfaultfd backend's protection does not change with mprotect.
  if (s.backend == Backend::userfaultfd) return ::mprotect(start, bytes, PROT_READ | PROT_WRITE) == 0;
  // An armed page is read-only while clean; once written, the next write
  // faults and the handler opens it again.
  if (s.all_armed) return true;
  bool ok = true;
  for_each_run(s.armed.get(), span->first, span->last, false, [&](std::size_t p, std::size_t n) {
    if (::mprotect(reinterpret_cast<void*>(s.begin + p * page_size), n * page_size, PROT_READ | PROT_WRITE) != 0)
      ok = false;
  });
  return ok;
}

void Watch::unwatch() {
  if (!state_) return;
  State& s = *state_;
  if (s.backend == Backend::userfaultfd) {
    uffdio_range range{s.begin, s.bytes};
    // Unregistering drops the protection; closing the descriptor would too.
    ioctl_retrying(s.uffd, UFFDIO_UNREGISTER, &range);
  } else if (s.all_armed) {
    // Writable before the handler goes, so no write can fault unhandled.
    ::mprotect(reinterpret_cast<void*>(s.begin), s.bytes, PROT_READ | PROT_WRITE);
    s.registration.reset();
  } else {
    // Only armed pages were made read-only; the others keep their access.
    for_each_run(s.armed.get(), 0, s.bytes / page_size, true, [&](std::size_t p, std::size_t n) {
      ::mprotect(reinterpret_cast<void*>(s.begin + p * page_size), n * page_size, PROT_READ | PROT_WRITE);
    });
    s.registration.reset();
  }
  state_.reset();
}

void touch_for_write(void* start, std::size_t bytes) {
  if (bytes == 0) return;
  auto at = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t end = at + bytes;
  while (at < end) {
    // A locked add of zero is a write to the processor (it faults as one)
    // and cannot lose a concurrent store to the same byte.
    __atomic_fetch_add(reinterpret_cast<volatile unsigned char*>(at), 0, __ATOMIC_RELAXED);
    at = (at & ~(page_size - 1)) + page_size;
  }
}

ssize_t guarded_read(int fd, void* buffer, std::size_t bytes) {
  touch_for_write(buffer, bytes);
  ssize_t n;
  do {
    n = ::read(fd, buffer, bytes);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace quorl_os::write_watch

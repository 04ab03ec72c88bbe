#pragma once
// Write watching: which pages of a range were written since the last reset.
// Primary backend: userfaultfd write-protection in async mode, read and
// re-armed in one PAGEMAP_SCAN call. Fallback (old kernels, valgrind, or
// QUORL_WRITE_WATCH_FALLBACK): the range is made read-only and the fault
// dispatcher marks and unprotects a page on its first write.
//
// Under the fallback the kernel cannot write into watched memory (read(2)
// into a read-only page fails with EFAULT): such calls go through
// guarded_read or touch_for_write first.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorl_os::write_watch {

enum class Backend { automatic, userfaultfd, protect };

// True when async userfaultfd write-protection and PAGEMAP_SCAN work here
// (tried once on a scratch mapping).
bool userfaultfd_available();

// QUORL_WRITE_WATCH_FALLBACK by the engine flag rule: blanks trimmed, case
// ignored; null, empty, "0", "off" and "false" are off.
bool read_fallback_switch(const char* value);
// Valgrind cannot follow userfaultfd; its preload library gives it away.
bool under_valgrind(const char* ld_preload);
Backend select_backend(const char* fallback_switch, const char* ld_preload, bool userfaultfd_works);
// What Backend::automatic stands for in this process (decided once).
Backend preferred_backend();

class Watch {
 public:
  Watch();
  Watch(Watch&&) noexcept;
  Watch& operator=(Watch&&) noexcept;
  ~Watch();

  // Watches [start, start + bytes): page-aligned, private anonymous memory
  // mapped read-write. All pages start clean. An empty watch on failure
  // (errno tells why).
  static Watch start(void* start, std::size_t bytes, Backend backend = Backend::automatic);
  // Watches a reservation whose pages become usable later: no page is
  // watched (and the fallback leaves every protection alone) until arm()
  // names it. Faults on unarmed pages are not the watch's.
  static Watch start_unarmed(void* start, std::size_t bytes, Backend backend = Backend::automatic);

  explicit operator bool() const { return state_ != nullptr; }
  Backend backend() const;

  // Replaces `pages` with the addresses of the pages of the page-aligned
  // sub-range [start, start + bytes) written since they were last reset,
  // ascending, and re-arms them. False when the system refuses.
  bool get_and_reset(void* start, std::size_t bytes, std::vector<std::uintptr_t>& pages);
  // Lists the written pages like get_and_reset but leaves them written:
  // they are reported again by the next query, and writing them again costs
  // no fault.
  bool peek(void* start, std::size_t bytes, std::vector<std::uintptr_t>& pages);
  // Re-arms every page of the sub-range without listing them.
  bool reset(void* start, std::size_t bytes);
  // Starts watching pages that were just made read-write (a commit); they
  // count as clean.
  bool arm(void* start, std::size_t bytes);
  // Another mechanism that kept pages of the sub-range read-only for itself
  // gives them up. The fallback leaves its armed pages read-only, so that
  // their first write still reaches it and nothing counts as written that
  // was not; the other pages become read-write. False when the system
  // refuses.
  bool release(void* start, std::size_t bytes);
  // Ends the watch; the range is read-write again.
  void unwatch();

  struct State;

 private:
  static Watch start_armed(void* start, std::size_t bytes, Backend backend, bool armed);
  std::unique_ptr<State> state_;
};

// Writes one byte of every page that [start, start + bytes) touches, with
// its own value, so the fallback sees the pages as written.
void touch_for_write(void* start, std::size_t bytes);

// read(2) into memory that may be watched: touches the pages first. Retries
// on EINTR; otherwise as read(2).
ssize_t guarded_read(int fd, void* buffer, std::size_t bytes);

}  // namespace quorl_os::write_watch

#pragma once
// Write watching of the game arena and the host block: the ranges the
// operating system watches for writes (the write watch of quorl_os, one
// backend per process), and the query with reset that snapshots use.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl_os/src/write_watch.hpp"

namespace quorl_engine::snapshot::memwatch {

// Starts watching [start, start + len) (page-aligned). False on failure.
bool watch_range(std::uintptr_t start, std::size_t len);
void unwatch_range(std::uintptr_t start);

// The backend of the watches started from now on (tests; default automatic).
void use_backend(quorl_os::write_watch::Backend backend);

// True when the watches need no page protection of their own (userfaultfd):
// then other mechanisms may make watched pages writable in bulk.
bool protection_free();

// Watches a reservation whose pages are committed later: each commit is
// armed with arm() right after it (the pages count as clean). Queries must
// stay within armed pages: under userfaultfd an unarmed page in a queried
// span may be reported once (the query protects it).
bool watch_reservation(std::uintptr_t start, std::size_t len);
bool arm(std::uintptr_t start, std::size_t len);

// Ends another mechanism's read-only protection of the whole pages of
// [start, start + len) (a copy-on-write store or a base copy letting go).
// Pages the protection fallback keeps read-only to catch their first write
// stay so: opening them would hide their writes, and counting them as
// written would report a copy that only read them. The others become
// read-write. False when the system refuses.
bool unprotect(std::uintptr_t start, std::size_t len);

// Appends the addresses of the pages in [span_start, span_start + span_len)
// written since the last query of them, ascending, and re-arms them. False
// when the span is not (entirely) watched or the system refuses.
bool get_and_reset(std::uintptr_t span_start, std::size_t span_len, std::vector<std::uintptr_t>& pages);
// The same without re-arming: the pages stay written.
bool peek(std::uintptr_t span_start, std::size_t span_len, std::vector<std::uintptr_t>& pages);

}  // namespace quorl_engine::snapshot::memwatch

#pragma once
// Page-protection mechanisms behind the snapshots. Each protects a range
// read-only and catches the first write to each page through the fault
// dispatcher, keeps what it needs, and lets the write proceed:
// - the copy-on-write store (game arena): keeps each page's pre-write content
//   in a shadow reservation;
// - the background base copy (host block): a "snapshot-base-copy" thread
//   copies the block page by page while the game runs; a write to a page not
//   yet copied copies it first.
// Only one of each is active at a time in the process.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorl_core/src/result.hpp"
#include "quorl_engine/src/snapshot/page_bits.hpp"

namespace quorl_engine::snapshot::cow {

// "a copy-on-write range is already active", "cannot reserve the
// copy-on-write store", "VirtualProtect failed".
quorl::Result<void> begin(std::uintptr_t start, std::size_t len);
bool active();
std::uintptr_t start();
std::size_t length();
// ORs the written-page bitmap into `bits` (grown to the store's word count).
void collect_written(PageBits& bits);
// The content page `page` had at begin(): the shadow copy once written,
// else the live page.
const unsigned char* pre_write_page(std::size_t page);
void end();

// "a background base copy is already active", "VirtualProtect failed".
// `buffer` (len bytes) receives the block's content as of the start.
quorl::Result<void> start_base_copy(std::uintptr_t start, std::size_t len, unsigned char* buffer);
bool base_copy_active();
std::size_t base_copy_pages();
// True when page `page` of the buffer holds its copy.
bool base_copy_page_valid(std::size_t page);
std::uint64_t base_copy_write_faults();
// Waits for the worker, copies what is left, unprotects; no-op when inactive.
void finish_base_copy();

}  // namespace quorl_engine::snapshot::cow

namespace quorl_engine::snapshot::recycled {

// Buffers kept for the next capture, one per snapshot range (entry 0 empty).
std::vector<ByteBuffer> take();
bool matches(const std::vector<std::size_t>& sizes);
void replace(std::vector<ByteBuffer> buffers);

}  // namespace quorl_engine::snapshot::recycled

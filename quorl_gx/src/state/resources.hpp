#pragma once
// The resource table of one command buffer: host data (array data, images,
// tables) named in the stream by a 64-bit id instead of a pointer. It
// travels with its buffer to the decoder.
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "quorl_gx/src/state/bytes.hpp"

namespace quorl_gx::state {

class ResourceTable {
 public:
  // 0 for an absent range; the same id for the same (address, length)
  // within one table.
  std::uint64_t intern(const SharedBytes& bytes);
  // No range for 0 or an id not in the table.
  SharedBytes lookup(std::uint64_t id) const;
  // Drops the references and the (address, length) map after a buffer was
  // decoded; the id counter goes on, so an id is never reused.
  void release();
  std::size_t size() const { return by_id_.size(); }

 private:
  struct KeyHash {
    std::size_t operator()(const std::pair<std::uintptr_t, std::size_t>& k) const {
      return std::hash<std::uintptr_t>()(k.first) * 31 + std::hash<std::size_t>()(k.second);
    }
  };
  std::uint64_t next_ = 0;
  std::unordered_map<std::uint64_t, SharedBytes> by_id_;
  std::unordered_map<std::pair<std::uintptr_t, std::size_t>, std::uint64_t, KeyHash> by_range_;
};

}  // namespace quorl_gx::state

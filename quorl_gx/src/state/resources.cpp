#include "quorl_gx/src/state/resources.hpp"

namespace quorl_gx::state {

std::uint64_t ResourceTable::intern(const SharedBytes& bytes) {
  if (!bytes) return 0;
  auto key = std::make_pair(reinterpret_cast<std::uintptr_t>(bytes.data.get()), bytes.size);
  auto it = by_range_.find(key);
  if (it != by_range_.end()) return it->second;
  std::uint64_t id = ++next_;
  by_id_.emplace(id, bytes);
  by_range_.emplace(key, id);
  return id;
}

SharedBytes ResourceTable::lookup(std::uint64_t id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? SharedBytes{} : it->second;
}

void ResourceTable::release() {
  by_id_.clear();
  by_range_.clear();
}

}  // namespace quorl_gx::state

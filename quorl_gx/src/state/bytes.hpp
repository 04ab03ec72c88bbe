#pragma once
// A shared, read-only byte range: game memory handed to the graphics code
// (array data, texture images, tables) or a copy the graphics code owns.
// The owner is reference-counted, so draw records may outlive the table
// that named the range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorl_gx::state {

struct SharedBytes {
  std::shared_ptr<const std::uint8_t> data;
  std::size_t size = 0;

  explicit operator bool() const { return data != nullptr; }
  std::span<const std::uint8_t> span() const { return {data.get(), data ? size : 0}; }

  // A range the caller keeps alive (game memory lives until exit).
  static SharedBytes borrowed(const void* p, std::size_t n) {
    if (p == nullptr) return {};
    return {std::shared_ptr<const std::uint8_t>(std::shared_ptr<void>(), static_cast<const std::uint8_t*>(p)), n};
  }
  static SharedBytes owned(std::vector<std::uint8_t> bytes) {
    auto v = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return {std::shared_ptr<const std::uint8_t>(v, v->data()), v->size()};
  }
};

}  // namespace quorl_gx::state

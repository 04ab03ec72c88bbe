// The disc's file table on arbitrary bytes: the first bytes choose a path,
// the rest is the table.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quorl_engine/src/disc/tcm.hpp"

namespace tcm = quorl_engine::disc::tcm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t path_len = std::min<std::size_t>(data[0], size - 1);
  std::string_view path(reinterpret_cast<const char*>(data + 1), path_len);
  tcm::FileTable table(tcm::Bytes(data + 1 + path_len, data + size));
  std::int32_t e = table.entry_num(path);
  if (e >= std::int32_t(table.count())) __builtin_trap();
  (void)table.extent(e);
  (void)table.name(e < 0 ? 0 : std::uint32_t(e));
  const std::string_view suffixes[] = {".dat", ".USD"};
  (void)table.files_with_suffix(suffixes);
  return 0;
}

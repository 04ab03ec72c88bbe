#pragma once
// Whole-file reads and writes. Files that replace a file are written under a
// temporary name and renamed over it, so a reader never sees half a file.
#include <string>
#include <string_view>

#include "quorl_core/src/result.hpp"

namespace quorl::fileio {

// The whole file; the error text is the system's ("No such file or
// directory").
Result<std::string> read_file(const std::string& path);

// Writes `bytes` to path + tmp_suffix, then renames it over `path`.
Result<void> write_replacing(const std::string& path, std::string_view bytes, std::string_view tmp_suffix = ".tmp");

// `path` with its extension (after the last "." of the last component)
// replaced by `ext` (without the dot), or `ext` added when there is none.
std::string with_extension(std::string_view path, std::string_view ext);

// `path` with its last component replaced by `name`.
std::string with_file_name(std::string_view path, std::string_view name);

}  // namespace quorl::fileio

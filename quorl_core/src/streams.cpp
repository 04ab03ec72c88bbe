#include "quorl_core/src/streams.hpp"

#include "quorl_os/src/file.hpp"

namespace quorl::streams {

void to_stderr(std::string_view text) noexcept { quorl_os::file::write_stderr(text); }

void to_stdout(std::string_view text) noexcept { quorl_os::file::write_stdout(text); }

}  // namespace quorl::streams

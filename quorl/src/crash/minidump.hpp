#pragma once
// The minidump writer (format in dump_format.hpp). Writing allocates nothing
// and takes no lock: it runs after a fault, while other threads are held.
#include <cstdint>
#include <string_view>

#include "quorl_os/src/signals.hpp"

namespace quorl::crash {

// Called by the fault path: keeps the fault's facts and registers for the dump.
void note_fault_for_dump(const quorl_os::signals::FaultRecord& record, std::uint32_t code,
                         std::string_view description);

// Writes a dump of the process to `path` (NUL-terminated): the fault (when
// one was noted), every thread that answers with its registers and the top
// of its stack, and the mapped files. False when the file cannot be created.
bool write_dump_file(const char* path);

}  // namespace quorl::crash

#include "quorl/src/lobby_status.hpp"

namespace quorl::lobby_status {

std::optional<Sender> start_writer(const std::string&) { return std::nullopt; }

}  // namespace quorl::lobby_status

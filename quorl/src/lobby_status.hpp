#pragma once
// The lobby status file writer (the "lobby-status" thread). Not built yet:
// no writer starts.
#include <optional>
#include <string>

namespace quorl::lobby_status {

// The sending end of the writer's channel.
struct Sender {};

std::optional<Sender> start_writer(const std::string& path);

}  // namespace quorl::lobby_status

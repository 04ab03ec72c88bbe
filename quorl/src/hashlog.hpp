#pragma once
// hashlog --words GOLDEN.csv --out CANDIDATE.csv [--frames N]: re-derives a
// state-hash table from the words recorded in another one, without running
// the game.
#include <string>
#include <vector>

namespace quorl::hashlog {

// Exit code 0, 1 (the output could not be written) or 2 (usage, unreadable
// input).
int run_hashlog(const std::vector<std::string>& args);

}  // namespace quorl::hashlog

#pragma once
// `quorl dat-dump`: the public symbols of one archive of the disc, or the
// joint tree at one of them, without running the engine.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorl::dat_dump {

// `args` from the subcommand word on; 0 done, 1 failed, 2 wrong command line.
std::uint8_t run_dat_dump(const std::vector<std::string>& args);

// The joint tree at `offset` of an archive's data block, one line per joint.
std::string joint_tree_text(std::span<const std::uint8_t> data, std::uint32_t offset);

}  // namespace quorl::dat_dump

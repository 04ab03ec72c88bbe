#pragma once
// The environment switches of the link layer's calling conventions, each read
// in this one place.
namespace quorl_link_abi::switches {

// ORACLE_VERBOSE (set at all, see oracle::read_verbose), read once: the
// oracle names each call it answers on standard error.
bool oracle_verbose();

}  // namespace quorl_link_abi::switches

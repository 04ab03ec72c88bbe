#pragma once
// The console processor's floating-point estimate instructions, bit for bit.
// Game results depend on their exact (coarse) answers, so neither may be
// replaced by 1/x or 1/sqrt(x).
#include <bit>
#include <cstdint>

namespace quorl::fmath {

// Reciprocal estimate (fres) on a double's bit pattern.
std::uint64_t fres_bits(std::uint64_t x);
// Reciprocal square-root estimate (frsqrte) on a double's bit pattern.
std::uint64_t frsqrte_bits(std::uint64_t x);

// The same on values; the bit forms keep NaN payloads exactly.
inline double fres(double x) { return std::bit_cast<double>(fres_bits(std::bit_cast<std::uint64_t>(x))); }
inline double frsqrte(double x) { return std::bit_cast<double>(frsqrte_bits(std::bit_cast<std::uint64_t>(x))); }

}  // namespace quorl::fmath

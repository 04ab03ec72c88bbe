#include "quorl_engine/src/disc/dat_types.hpp"

#include <algorithm>
#include <string>

#include "quorl_core/src/link/missing.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_types/src/custom/custom_decoders.hpp"

namespace quorl_engine::disc::dat_types {

namespace {

// The row of `name` in a table sorted by type name; null when none.
template <class Row>
const Row* find_row(std::span<const Row> rows, std::string_view name) {
  auto it =
      std::lower_bound(rows.begin(), rows.end(), name, [](const Row& r, std::string_view n) { return r.type < n; });
  return it != rows.end() && it->type == name ? &*it : nullptr;
}

bool matches(const detail::NameRule& rule, std::string_view name) {
  return rule.side == detail::Side::prefix ? name.starts_with(rule.text) : name.ends_with(rule.text);
}

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::record: return "record";
    case Kind::pointer: return "pointer";
    case Kind::array: return "array";
    case Kind::none: return "none";
    case Kind::custom: return "custom";
    case Kind::unknown: break;
  }
  return "unknown";
}

TypeRef type_of(std::string_view name) {
  if (name.size() < 3) return {};
  std::span<const detail::ExactName> exact = detail::exact_table();
  auto it = std::lower_bound(exact.begin(), exact.end(), name,
                             [](const detail::ExactName& e, std::string_view n) { return e.name < n; });
  if (it != exact.end() && it->name == name) return it->type;
  if (name.size() < 4) return {};
  for (const detail::NameRule& rule : detail::rule_table()) {
    if (matches(rule, name)) return rule.type;
  }
  return {};
}

const quorl::tcdecode::Product* custom_product(std::string_view tag) {
  return quorl_types::custom::find_custom_product(tag);
}

void* decode(quorl::tcdecode::Decoder& d, const TypeRef& type, std::uint32_t offset, std::uint32_t size_limit) {
  switch (type.kind) {
    case Kind::record:
      if (const detail::RecordDecoder* r = find_row(detail::record_table(), type.type)) return r->decode(d, offset);
      quorl::panicf("dat_types: no decoder for record {}", type.type);
    case Kind::pointer:
      if (const detail::RecordDecoder* r = find_row(detail::pointer_table(), type.type)) return r->decode(d, offset);
      quorl::panicf("dat_types: no decoder for pointer to {}", type.type);
    case Kind::array:
      if (const detail::ArrayDecoder* r = find_row(detail::array_table(), type.type)) {
        return r->decode(d, offset, size_limit / r->stride);
      }
      quorl::panicf("dat_types: no decoder for array of {}", type.type);
    case Kind::custom:
      if (const quorl::tcdecode::Product* p = custom_product(type.type)) {
        // Filled now, while the caller still names the public being decoded.
        void* cell = d.cached(*p, offset);
        d.run_pending();
        return quorl_types::custom::custom_result(cell);
      }
      quorl::link::note_not_built("custom record decoder \"" + std::string(type.type) + "\"");
      return nullptr;
    case Kind::none:
    case Kind::unknown: break;
  }
  return nullptr;
}

}  // namespace quorl_engine::disc::dat_types

#include "quorl_types/src/custom/custom_decoders.hpp"

#include <array>
#include <cstring>

#include "quorl_types/src/custom/support.hpp"

namespace quorl_types::custom {

namespace {

const td::TypeIdentity symbol_identity = td::identity_of("custom-symbol", "u8");

template <ResultFn F>
void fill_result(td::Decoder& d, std::uint32_t address, void* dest) {
  void* result = F(d, address);
  std::memcpy(dest, &result, sizeof result);
}

struct Row {
  std::string_view tag;
  td::Product product;
};

template <ResultFn F>
constexpr Row row(std::string_view tag, std::string_view type_name) {
  return {tag, td::Product{type_name, td::identity_of("custom", tag), sizeof(void*), alignof(void*), &fill_result<F>,
                           &td::drop_one<sizeof(void*), alignof(void*)>}};
}

const std::array<Row, 20> rows = {{
    row<&decode_sis>("sis", "custom result sis"),
    row<&decode_plco>("plco", "custom result plco"),
    row<&decode_itco>("itco", "custom result itco"),
    row<&decode_efbhv>("efbhv", "custom result efbhv"),
    row<&decode_efdat>("efdat", "custom result efdat"),
    row<&decode_ftdata>("ftdata", "custom result ftdata"),
    row<&decode_stcicns>("stcicns", "custom result stcicns"),
    row<&decode_rawptrs>("rawptrs", "custom result rawptrs"),
    row<&decode_ptcltex>("ptcltex", "custom result ptcltex"),
    row<&decode_ptclcmd>("ptclcmd", "custom result ptclcmd"),
    row<&decode_rawwords>("rawwords", "custom result rawwords"),
    row<&decode_qelselchr>("qelselchr", "custom result qelselchr"),
    row<&decode_rawhalves>("rawhalves", "custom result rawhalves"),
    row<&decode_lbrefdata>("lbrefdata", "custom result lbrefdata"),
    row<&decode_dyntemplate>("dyntemplate", "custom result dyntemplate"),
    row<&decode_eventlevels>("eventlevels", "custom result eventlevels"),
    row<&decode_kumitetable>("kumitetable", "custom result kumitetable"),
    row<&decode_itemdata>("ptrtable_itemdata", "custom result ptrtable_itemdata"),
    row<&decode_dynmodel>("ptrtable_dynmodel", "custom result ptrtable_dynmodel"),
    row<&decode_lightlist>("ptrtable_lightlist", "custom result ptrtable_lightlist"),
}};

const std::array<std::string_view, rows.size()> tags = [] {
  std::array<std::string_view, rows.size()> t{};
  for (std::size_t i = 0; i < rows.size(); ++i) t[i] = rows[i].tag;
  return t;
}();

}  // namespace

const td::Product* find_custom_product(std::string_view tag) {
  for (const Row& r : rows)
    if (r.tag == tag) return &r.product;
  return nullptr;
}

std::span<const std::string_view> custom_tags() { return tags; }

void note_custom_symbol(td::Decoder& d, std::uint32_t offset, std::string_view name) {
  if (d.find(offset, symbol_identity)) return;
  auto* text = static_cast<char*>(new_block(d, "u8", name.size() + 1));
  std::memcpy(text, name.data(), name.size());
  d.remember(offset, symbol_identity, text);
}

std::string_view noted_symbol(td::Decoder& d, std::uint32_t offset) {
  const void* text = d.find(offset, symbol_identity);
  return text ? std::string_view(static_cast<const char*>(text)) : std::string_view{};
}

}  // namespace quorl_types::custom

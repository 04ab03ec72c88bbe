#include "quorl_engine/src/scenario/attributes.hpp"

#include <array>

#include "quorl_core/src/decode/records.hpp"
#include "quorl_engine/src/scenario/names.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_attrs.hpp"

namespace quorl_engine::scenario {

namespace {

namespace gen = quorl_types::gen;
namespace td = quorl::tcdecode;

using Read = void* (*)(td::Decoder& d, std::uint32_t offset);

template <class T>
void* read(td::Decoder& d, std::uint32_t offset) {
  return td::record_at<T>(d, offset);
}

struct Reader {
  std::string_view name;
  std::string_view type;
  Read read;
};

// "varkoth" and "yastrel" have readers but no record type of their own.
constexpr std::array<Reader, 22> readers{{
    {"astrovex", "_ftAstrovexAttributes", &read<gen::_ftAstrovexAttributes>},
    {"brontle", "_ftBrontleAttributes", &read<gen::_ftBrontleAttributes>},
    {"dovo", "_DovoAttributes", &read<gen::_DovoAttributes>},
    {"drenzik", "_ftDrenzikAttributes", &read<gen::_ftDrenzikAttributes>},
    {"drusk", "_ftDruskAttributes", &read<gen::_ftDruskAttributes>},
    {"dumo", "ftQualmerinAttributes", &read<gen::ftQualmerinAttributes>},
    {"gemmow", "ftQh_DatAttrs", &read<gen::ftQh_DatAttrs>},
    {"glumpa", "_ftGlumpaAttributes", &read<gen::_ftGlumpaAttributes>},
    {"hurnok", "_ftHurnokAttributes", &read<gen::_ftHurnokAttributes>},
    {"jusk", "ftJusk_DatAttrs", &read<gen::ftJusk_DatAttrs>},
    {"lirnet", "ftQn_DatAttrs", &read<gen::ftQn_DatAttrs>},
    {"ombril", "ftOmbril_DatAttrs", &read<gen::ftOmbril_DatAttrs>},
    {"ortelle", "_ftOrtelleAttributes", &read<gen::_ftOrtelleAttributes>},
    {"quindral", "ftQuindral_SpecialAttrs", &read<gen::ftQuindral_SpecialAttrs>},
    {"ruvel", "_ftRuvelAttributes", &read<gen::_ftRuvelAttributes>},
    {"skewlorn", "_ftSkewlornAttributes", &read<gen::_ftSkewlornAttributes>},
    {"tovrel", "ftTovrel_DatAttrs", &read<gen::ftTovrel_DatAttrs>},
    {"tuvomax", "_ftTuvomaxAttributes", &read<gen::_ftTuvomaxAttributes>},
    {"ubbek", "ftUbbekAttributes", &read<gen::ftUbbekAttributes>},
    {"ulvath", "ftUlvath_DatAttrs", &read<gen::ftUlvath_DatAttrs>},
    {"vessor", "ftQk_DatAttrs", &read<gen::ftQk_DatAttrs>},
    {"waffit", "_ftWaffitAttributes", &read<gen::_ftWaffitAttributes>},
}};

const Reader* find(std::string_view reader) {
  for (const Reader& r : readers)
    if (r.name == reader) return &r;
  return nullptr;
}

}  // namespace

std::string_view attribute_record_type(std::string_view reader) {
  const Reader* r = find(reader);
  return r ? r->type : std::string_view{};
}

void* read_fighter_attributes(std::string_view internal_name, td::Decoder& d, std::uint32_t offset) {
  std::optional<AttributeReader> reader = attribute_reader(internal_name);
  if (!reader) return nullptr;
  const Reader* r = find(reader->reader);
  return r ? r->read(d, offset) : nullptr;
}

}  // namespace quorl_engine::scenario

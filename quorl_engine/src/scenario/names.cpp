#include "quorl_engine/src/scenario/names.hpp"

#include <array>
#include <utility>

#include "quorl_engine/src/lists/lists.hpp"

namespace quorl_engine::scenario {
namespace {

using Word = std::pair<std::string_view, std::int32_t>;

constexpr std::array<Word, 35> fighter_words{{
    {"dremmit", 0},  {"ulvath", 0},  {"hurnok", 1},      {"qg", 1},       {"jusk", 2},         {"jl", 3},
    {"gemmow", 4},   {"tarquol", 5}, {"drusk", 5},       {"vessor", 6},   {"brontle", 7},      {"tovrel", 8},
    {"ilvane", 9},   {"dovo", 9},    {"astrovex", 10},   {"ubbek", 11},   {"lirnet", 12},      {"drenzik", 13},
    {"qlm", 14},     {"dumo", 14},   {"blomperine", 15}, {"waffit", 15},  {"ortelle", 16},     {"glumpa", 17},
    {"ombril", 18},  {"ovrane", 19}, {"ruvel", 19},      {"skarvo", 20},  {"youngvessor", 21}, {"pavrik", 21},
    {"yastrel", 22}, {"obrek", 23},  {"quarnel", 23},    {"blinnet", 24}, {"varkoth", 25},
}};

constexpr std::array<Word, 18> stage_words{{
    {"wks", 2},
    {"spring", 2},
    {"sendrova", 2},
    {"wz", 3},
    {"stadium", 3},
    {"zstadium", 3},
    {"wy", 8},
    {"fablent", 8},
    {"glumpafablent", 8},
    {"wt", 17},
    {"pomfrel", 17},
    {"drimbalooland", 17},
    {"wp", 31},
    {"pellix", 31},
    {"pellixfield", 31},
    {"wr", 32},
    {"vorund", 32},
    {"vorundrim", 32},
}};

struct ReaderRow {
  std::string_view name;
  AttributeReader reader;
};

// 29 names; "skarvo", "pavrik", "quarnel", "vooli" and "blinnet" share the
// reader of the name before them.
constexpr std::array<ReaderRow, 29> reader_rows{{
    {"jusk", {"jusk", true}},        {"skarvo", {"jusk", true}},        {"vessor", {"vessor", true}},
    {"pavrik", {"vessor", true}},    {"dovo", {"dovo", true}},          {"quarnel", {"dovo", true}},
    {"dumo", {"dumo", false}},       {"vooli", {"dumo", false}},        {"drenzik", {"drenzik", false}},
    {"blinnet", {"drenzik", false}}, {"ubbek", {"ubbek", false}},       {"ruvel", {"ruvel", false}},
    {"varkoth", {"varkoth", false}}, {"gemmow", {"gemmow", false}},     {"drusk", {"drusk", false}},
    {"brontle", {"brontle", false}}, {"tovrel", {"tovrel", false}},     {"lirnet", {"lirnet", false}},
    {"waffit", {"waffit", false}},   {"ortelle", {"ortelle", false}},   {"glumpa", {"glumpa", false}},
    {"ombril", {"ombril", false}},   {"astrovex", {"astrovex", false}}, {"hurnok", {"hurnok", true}},
    {"ulvath", {"ulvath", true}},    {"yastrel", {"yastrel", true}},    {"skewlorn", {"skewlorn", true}},
    {"tuvomax", {"tuvomax", true}},  {"quindral", {"quindral", true}},
}};

template <std::size_t N>
std::optional<std::int32_t> find(const std::array<Word, N>& words, std::string_view word) {
  for (const Word& w : words) {
    if (w.first == word) return w.second;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> fighter_from_name(std::string_view word) { return find(fighter_words, word); }
std::optional<std::int32_t> stage_from_name(std::string_view word) { return find(stage_words, word); }

std::int32_t skip_memcard(std::string_view text) {
  std::int32_t answer = -1;
  while (true) {
    std::size_t end = text.find(';');
    std::string_view item = text.substr(0, end);
    if (std::size_t eq = item.find('='); eq != std::string_view::npos && item.substr(0, eq) == "skipmemcard") {
      answer = item.substr(eq + 1).starts_with('1') ? 1 : 0;
    }
    if (end == std::string_view::npos) return answer;
    text.remove_prefix(end + 1);
  }
}

std::int32_t register_name(std::string_view name) { return lists::register_name(name); }

std::optional<AttributeReader> attribute_reader(std::string_view internal_name) {
  for (const ReaderRow& row : reader_rows) {
    if (row.name == internal_name) return row.reader;
  }
  return std::nullopt;
}

}  // namespace quorl_engine::scenario

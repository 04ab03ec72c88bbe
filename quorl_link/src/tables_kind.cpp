#include "quorl_link/src/tables_kind.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_link_abi/src/entries.hpp"
#include "quorl_link/src/shims.hpp"

namespace quorl_link {

QUORL_GBSS KindArray<FighterDataFile> ftData_803C1F40;
QUORL_GBSS KindArray<const char*> ftData_KindAnimFiles;
QUORL_GBSS KindArray<Fighter_CostumeStrings*> ftData_KindCostumeFiles;
QUORL_GBSS KindArray<UnkCostumeList> ftData_KindCostumes;
QUORL_GBSS KindArray<Fighter_DemoStrings*> ftData_803C2468;
QUORL_GBSS KindArray<KindReset> ftData_KindResetCallbacks;
QUORL_GBSS KindModelEvents ftData_KindModelEvents;
QUORL_GBSS KindArray<KindAccessoryMotion> ftData_KindAccessoryMotion;
QUORL_GBSS KindArray<KindExtCallback> ftData_KindExtCallbacks;
QUORL_GBSS KindArray<MotionState*> ftData_KindMotionStates;
QUORL_GBSS KindArray<MotionState*> ftData_UnkMotionStates0;
QUORL_GBSS KindArray<MotionFileString> ftData_803C24EC;
QUORL_GBSS KindArray<DemoMotionRange> ftData_UnkDemoCallbacks0;

namespace {

// The callback rows 0-26 (row 3 is ftData_KindMotionStates).
QUORL_GBSS KindArray<TKV_GObjEvent> kind_events[27];
QUORL_GBSS KindArray<FighterFlagEvent> kind_flag_events[27];
QUORL_GBSS KindArray<FighterModelRender> kind_model_render;

enum class Shape : std::uint8_t { rule, two, same_nr, share };

struct KindInfo {
  const char* code;
  const char* name;
  const char* colours;  // costume colour codes, space-separated
  Shape shape;
};

// Kinds 0-32: rule costumes, two names (no colour-animation joint), four
// copies of costume Nr, or one shared joint ("Ply<name>_Share_joint").
constexpr KindInfo kinds[game_fighter_kinds] = {
    {"Qd", "Tovrel", "Nr Ye Bk Bu Gr", Shape::rule},     {"Qb", "Jusk", "Nr Or La Gr", Shape::rule},
    {"Qf", "Ulvath", "Nr Gy Re Wh Gr Bu", Shape::two},   {"Qg", "Hurnok", "Nr Bk Re Bu Gr", Shape::rule},
    {"Qh", "Gemmow", "Nr Ye Bu Re Gr Wh", Shape::rule},  {"Qj", "Drusk", "Nr Re Bu Bk", Shape::rule},
    {"Qk", "Vessor", "Nr Re Bu Bk Wh", Shape::rule},     {"Vk", "Ruvel", "Nr Re Bu Gr Wh", Shape::rule},
    {"Qm", "Ubbek", "Nr Ye Bu Gr", Shape::rule},         {"Qn", "Lirnet", "Nr Ye Wh Bu Gr", Shape::rule},
    {"Qp", "Dumo", "Nr Gr Or Re", Shape::rule},          {"Qc", "Vooli", "Nr Ye Aq Wh", Shape::rule},
    {"Qs", "Drenzik", "Nr Re Bu Gr", Shape::rule},       {"Qv", "Ortelle", "Nr Pi Bk Gr La", Shape::two},
    {"Qw", "Glumpa", "Nr Re Bu Ye Pi Aq", Shape::rule},  {"Qx", "Waffit", "Nr Re Bu Gr Ye", Shape::rule},
    {"Qy", "Astrovex", "Nr Re Bu Gr", Shape::rule},      {"Qz", "Brontle", "Nr Wh Aq Pi", Shape::rule},
    {"Jb", "Dovo", "Nr Re Gr Bk Wh", Shape::rule},       {"Jd", "Ombril", "Nr Re Bu Gr Wh", Shape::rule},
    {"Jf", "Pavrik", "Nr Re Bu Wh Bk", Shape::rule},     {"Jg", "Yastrel", "Nr Re Bu Gr Bk", Shape::rule},
    {"Jh", "Skarvo", "Nr Re Bu Gr", Shape::rule},        {"Jk", "Blinnet", "Nr Re Bu Gr", Shape::rule},
    {"Jl", "Tuvomax", "Nr", Shape::same_nr},             {"Jm", "Varkoth", "Nr Re Bu Gr La", Shape::two},
    {"Jn", "Quarnel", "Nr Re Bu Gr Ye", Shape::rule},    {"Jq", "Quindral", "Nr", Shape::share},
    {"Jt", "Skewlorn", "Nr", Shape::share},              {"Jv", "Otzel", "Nr", Shape::share},
    {"Jw", "Imbra", "Nr", Shape::share},                 {"Vg", "Zoldrusk", "Nr", Shape::rule},
    {"Jz", "Thudrel", "Nr", Shape::share},
};

constexpr std::int32_t kind_with_matanim_share = 32;

// How an entry is picked: null, the shared no-op, or a kind's routine.
struct Pick {
  int how = 0;  // 0 null, 1 no-op, 2 routine
  int suffix = 0;
  int owner = 0;
};

// Routine names after "ft<code>_".
constexpr const char* suffixes[] = {
    "Init_OnLoad", "Init_OnDeath", "Init_OnUserDataRemove",
    "SpecialN_Enter", "SpecialNStart_Enter", "SpecialAirN_Enter", "SpecialAirNStart_Enter",
    "SpecialS_Enter", "SpecialSStart_Enter", "SpecialAirS_Enter", "SpecialAirSStart_Enter",
    "SpecialHi_Enter", "SpecialHiStart_Enter", "SpecialAirHi_Enter", "SpecialAirHiStart_Enter",
    "SpecialLw_Enter", "SpecialLwStart_Enter", "SpecialAirLw_Enter", "SpecialAirLwStart_Enter",
    "Init_OnAbsorb", "Init_OnItemPickup", "Init_OnItemPickupExt", "Init_OnItemInvisible", "Init_OnItemVisible",
    "Init_OnItemDrop", "Init_OnItemDropExt", "Init_UnkMotionStates1", "Init_UnkMotionStates2",
    "Init_OnKnockbackEnter", "Init_OnKnockbackExit", "Init_UnkMotionStates3", "Init_UnkMotionStates4",
    "Init_LoadSpecialAttrs", "Init_OnModelRender", "Init_GetMotionFileString", "ResetKindSlots",
    "ResetAccessoryState", "Init_OnModelEvent", "GetAccessoryObject", "Init_UnkCallbackPairs0_0",
    "Init_UnkCallbackPairs0_1", "Init_OnKindExt",
};

constexpr int suffix_id(std::string_view s) {
  for (int i = 0; i < static_cast<int>(std::size(suffixes)); ++i) {
    if (s == suffixes[i]) return i;
  }
  throw "unknown suffix";
}

constexpr Pick routine(std::string_view s, int owner) { return {2, suffix_id(s), owner}; }
constexpr Pick nop{1, 0, 0};

constexpr bool in(int k, std::initializer_list<int> set) {
  for (int v : set) {
    if (v == k) return true;
  }
  return false;
}

// The special moves: clones use their base kind's routines.
constexpr int special_owner(int k) {
  switch (k) {
    case 11: return 10;
    case 20: return 6;
    case 21: return 0;
    case 22: return 1;
    case 23: return 12;
    case 25: return 2;
    case 26: return 18;
    case 31: return 5;
    default: return k;
  }
}

constexpr Pick special(int row, int k) {
  if (k > 26 && k != 31) return {};
  if (k == 11 && row >= 6 && row <= 9) return {};
  if (k == 3 && row == 11) return {};
  int o = special_owner(k);
  switch (row) {
    case 4: return routine(o == 8 ? "SpecialNStart_Enter" : "SpecialN_Enter", o);
    case 5: return routine(o == 8 ? "SpecialAirNStart_Enter" : "SpecialAirN_Enter", o);
    case 6: return routine(o == 1 ? "SpecialSStart_Enter" : "SpecialS_Enter", o);
    case 7: return routine(o == 1 ? "SpecialAirSStart_Enter" : "SpecialAirS_Enter", o);
    case 8: return routine(o == 8 || o == 16 ? "SpecialHiStart_Enter" : "SpecialHi_Enter", o);
    case 9: return routine(in(o, {1, 8, 16}) ? "SpecialAirHiStart_Enter" : "SpecialAirHi_Enter", o);
    case 10: return routine(o == 8 ? "SpecialLwStart_Enter" : "SpecialLw_Enter", o);
    default: return routine(o == 8 ? "SpecialAirLwStart_Enter" : "SpecialAirLw_Enter", o);
  }
}

// Rows 13-18: the item rows.
constexpr Pick item_row(int row, int k) {
  if (k > 26 && !in(k, {29, 30, 31})) return {};
  if (k == 16) return nop;
  int o = k == 11 ? 10 : k;
  bool ext = (k == 6 || k == 20) && (row == 13 || row == 16);
  switch (row) {
    case 13: case 17: return routine(ext ? "Init_OnItemPickupExt" : "Init_OnItemPickup", o);
    case 14: return routine("Init_OnItemInvisible", o);
    case 15: return routine("Init_OnItemVisible", o);
    default: return routine(ext ? "Init_OnItemDropExt" : "Init_OnItemDrop", o);
  }
}

constexpr Pick pick(int row, int k) {
  switch (row) {
    case 0: return routine("Init_OnLoad", k);
    case 1: return in(k, {27, 28, 32}) ? nop : routine("Init_OnDeath", k);
    case 2: return k == 15 ? routine("Init_OnUserDataRemove", k) : Pick{};
    case 12: return k == 8 || k == 24 ? routine("Init_OnAbsorb", k) : Pick{};
    case 19: return k == 12 ? routine("Init_UnkMotionStates1", k) : Pick{};
    case 20: return k == 12 ? routine("Init_UnkMotionStates2", k) : Pick{};
    case 21: case 22:
      if (in(k, {2, 13, 24, 27, 28, 29, 30})) return {};
      if (k == 32) return nop;
      return routine(row == 21 ? "Init_OnKnockbackEnter" : "Init_OnKnockbackExit", k == 11 ? 10 : k);
    case 23: return in(k, {4, 5, 31}) ? routine("Init_UnkMotionStates3", k) : Pick{};
    case 24: return in(k, {3, 4, 7, 13, 16, 24}) ? routine("Init_UnkMotionStates4", k) : Pick{};
    case 25: return routine("Init_LoadSpecialAttrs", k);
    case 26: return k == 4 || k == 15 ? routine("Init_OnModelRender", k) : Pick{};
    default:
      if (row >= 4 && row <= 11) return special(row, k);
      if (row >= 13 && row <= 18) return item_row(row, k);
      return {};
  }
}

template <class Fn>
struct Unbuilt;
template <class R, class... A>
struct Unbuilt<R (*)(A...)> {
  template <int Suffix, int Owner>
  static R call(A...) noexcept {
    unbuilt_kind_routine_run(Owner, suffixes[Suffix]);
    if constexpr (!std::is_void_v<R>) return R{};
  }
  static void nop(A...) noexcept {}
};

template <class Fn, Pick P>
constexpr Fn entry_of() {
  if constexpr (P.how == 0) {
    return nullptr;
  } else if constexpr (P.how == 1) {
    if constexpr (std::is_same_v<Fn, TKV_GObjEvent>) return &motion_nop;
    else return &Unbuilt<Fn>::nop;
  } else {
    return &Unbuilt<Fn>::template call<P.suffix, P.owner>;
  }
}

template <class Fn, int Row, std::size_t... K>
constexpr std::array<Fn, game_fighter_kinds> row_entries(std::index_sequence<K...>) {
  return {entry_of<Fn, pick(Row, static_cast<int>(K))>()...};
}

template <class Fn, int Row>
constexpr auto row_of = row_entries<Fn, Row>(std::make_index_sequence<game_fighter_kinds>{});

template <class Fn, int... Rows>
void write_rows(KindArray<Fn>* arrays, std::integer_sequence<int, Rows...>) {
  (([&] {
     for (std::size_t k = 0; k < row_of<Fn, Rows>.size(); ++k) arrays[Rows][k] = row_of<Fn, Rows>[k];
   }()),
   ...);
}

template <int Suffix, int Owner, class Fn>
constexpr Fn unbuilt_routine() {
  return &Unbuilt<Fn>::template call<Suffix, Owner>;
}

std::vector<std::string> split_colours(const char* colours) {
  std::vector<std::string> out;
  std::string_view rest = colours;
  while (!rest.empty()) {
    auto space = rest.find(' ');
    out.emplace_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  return out;
}

// The costume rows of a kind: file, joint and colour-animation joint.
std::vector<std::array<std::optional<std::string>, 3>> costume_names(std::int32_t k) {
  const KindInfo& info = kinds[k];
  std::vector<std::array<std::optional<std::string>, 3>> rows;
  for (const std::string& colour : split_colours(info.colours)) {
    std::string own = colour == "Nr" ? "" : colour;
    std::string file = fmt::format("Pl{}{}.dat", info.code, colour);
    if (info.shape == Shape::share) {
      std::string joint = fmt::format("Ply{}_Share_joint", info.name);
      std::optional<std::string> matanim;
      if (k == kind_with_matanim_share) matanim = fmt::format("Ply{}_Share_matanim_joint", info.name);
      rows.push_back({file, joint, matanim});
      continue;
    }
    std::string joint = fmt::format("Ply{}5K{}_Share_joint", info.name, own);
    std::optional<std::string> matanim = fmt::format("Ply{}5K{}_Share_matanim_joint", info.name, own);
    if (info.shape != Shape::rule) matanim.reset();
    rows.push_back({file, joint, matanim});
  }
  if (info.shape == Shape::same_nr) rows.resize(4, rows.front());
  return rows;
}

// Kind 4's names are its module's constant data, not owned copies.
struct Kind4Names {
  std::vector<std::array<std::optional<std::string>, 3>> texts = costume_names(4);
  std::vector<Fighter_CostumeStrings> rows;
  Fighter_DemoStrings demo{{"ftDemoResultMotionFileGemmow", "ftDemoIntroMotionFileGemmow",
                            "ftDemoEndingMotionFileGemmow", "ftDemoViWaitMotionFileGemmow"}};
  Kind4Names() {
    for (const auto& t : texts) rows.push_back({{t[0]->c_str(), t[1]->c_str(), t[2] ? t[2]->c_str() : nullptr}});
  }
};

const Kind4Names& kind4_names() {
  static const Kind4Names names;
  return names;
}

// One runtime costume record array per kind, as long as its costume count.
QUORL_GBSS UnkCostumeStruct costume_records[game_fighter_kinds][6];

constexpr std::int32_t kind_without_demo_names = 31;

void install_names() {
  for (std::int32_t k = 0; k < game_fighter_kinds; ++k) {
    const KindInfo& info = kinds[k];
    auto rows = costume_names(k);
    if (k == 4) {
      ftData_803C1F40[k] = {"PlQh.dat", "ftDataGemmow"};
      ftData_KindAnimFiles[k] = "PlQhAJ.dat";
      ftData_KindCostumeFiles[k] = const_cast<Fighter_CostumeStrings*>(kind4_names().rows.data());
      ftData_803C2468[k] = const_cast<Fighter_DemoStrings*>(&kind4_names().demo);
    } else {
      ftData_803C1F40[k] = {owned_cstring(fmt::format("Pl{}.dat", info.code)),
                            owned_cstring(fmt::format("ftData{}", info.name))};
      ftData_KindAnimFiles[k] = owned_cstring(fmt::format("Pl{}AJ.dat", info.code));
      std::vector<std::array<std::optional<std::string_view>, 3>> views;
      for (const auto& r : rows) views.push_back({r[0], r[1], r[2] ? std::optional<std::string_view>(*r[2]) : std::nullopt});
      ftData_KindCostumeFiles[k] = owned_opt_cstring_triple_rows(views);
      if (k <= 26) {
        // Kind 11 has no ViWait motion of its own: it plays kind 10's.
        std::string vi = k == 11 ? std::string(kinds[10].name) : std::string(info.name);
        std::array<std::string, 4> texts{fmt::format("ftDemoResultMotionFile{}", info.name),
                                         fmt::format("ftDemoIntroMotionFile{}", info.name),
                                         fmt::format("ftDemoEndingMotionFile{}", info.name),
                                         fmt::format("ftDemoViWaitMotionFile{}", vi)};
        std::array<std::string_view, 4> views4{texts[0], texts[1], texts[2], texts[3]};
        ftData_803C2468[k] = owned_cstring_quad(views4);
      } else if (k == kind_without_demo_names) {
        std::array<std::optional<std::string_view>, 4> none{};
        ftData_803C2468[k] = owned_opt_cstring_quad(none);
      }
    }
    ftData_KindCostumes[k] = {costume_records[k], static_cast<std::uint8_t>(rows.size())};
  }
}

// Kind 4's extra result-scene motions.
const char* gemmow_motion_file(std::int32_t motion) {
  static constexpr const char* names[4] = {"ftDemoVi0501MotionFileGemmow", "", "", "ftDemoVi0502MotionFileGemmow"};
  if (motion == 11) return names[0];
  if (motion == 14) return names[3];
  std::int64_t index = std::int64_t{motion} - 11;
  quorl::panic(fmt::format("index out of bounds: the len is 4 but the index is {}", index < 0 ? motion : index));
}

}  // namespace

const char* fighter_kind_code(std::int32_t kind) {
  return kind >= 0 && kind < game_fighter_kinds ? kinds[kind].code : "??";
}

void unbuilt_kind_routine_run(std::int32_t owner, const char* suffix) noexcept {
  std::string name = fmt::format("ft{}_{}", fighter_kind_code(owner), suffix);
  unbuilt_callback_run(name.c_str());
}

void* const ftData_FunctionTables[function_table_rows] = {
    kind_events[0],       kind_events[1],       kind_events[2],       ftData_KindMotionStates,
    kind_events[4],       kind_events[5],       kind_events[6],       kind_events[7],
    kind_events[8],       kind_events[9],       kind_events[10],      kind_events[11],
    kind_events[12],      kind_flag_events[13], kind_events[14],      kind_events[15],
    kind_flag_events[16], kind_flag_events[17], kind_flag_events[18], kind_events[19],
    kind_events[20],      kind_events[21],      kind_events[22],      kind_events[23],
    kind_events[24],      kind_events[25],      kind_model_render,    nullptr,
    nullptr,              nullptr,              nullptr,              nullptr,
    nullptr,              nullptr,              nullptr,              nullptr,
    nullptr,              nullptr,              ftData_803C24EC,      ftData_UnkDemoCallbacks0,
    ftData_UnkMotionStates0,
};

void* ftData_GetFunctionEntry(std::uint32_t row, std::uintptr_t kind) noexcept {
  if (row >= function_table_rows || kind >= fighter_kind_slots) return nullptr;
  void* array = ftData_FunctionTables[row];
  if (array == nullptr) return nullptr;
  // Every element is one pointer wide.
  return reinterpret_cast<void* const*>(array)[kind];
}

void install_fighter_kind_tables() {
  constexpr int qh = 4, qx = 15;
  ftData_KindResetCallbacks[qh] = unbuilt_routine<suffix_id("ResetKindSlots"), qh, KindReset>();
  ftData_KindResetCallbacks[qx] = unbuilt_routine<suffix_id("ResetAccessoryState"), qx, KindReset>();

  write_rows<TKV_GObjEvent>(kind_events, std::integer_sequence<int, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15,
                                                                  19, 20, 21, 22, 23, 24, 25>{});
  write_rows<FighterFlagEvent>(kind_flag_events, std::integer_sequence<int, 13, 16, 17, 18>{});
  for (std::size_t k = 0; k < row_of<FighterModelRender, 26>.size(); ++k) {
    kind_model_render[k] = row_of<FighterModelRender, 26>[k];
  }

  ftData_KindExtCallbacks[qh] = unbuilt_routine<suffix_id("Init_OnKindExt"), qh, KindExtCallback>();
  ftData_KindAccessoryMotion[qh] = {
      unbuilt_routine<suffix_id("Init_UnkCallbackPairs0_0"), qh, TKV_GObjEvent>(),
      unbuilt_routine<suffix_id("Init_UnkCallbackPairs0_1"), qh, TKV_GObjEvent>()};

  install_names();

  ftData_803C24EC[qh] = quorl_link_abi::guarded<&gemmow_motion_file>;
  for (int k : {0, 17, 31}) {
    // Until the engine's extension dispatch replaces them.
    if (k == 0) ftData_803C24EC[k] = unbuilt_routine<suffix_id("Init_GetMotionFileString"), 0, MotionFileString>();
    if (k == 17) ftData_803C24EC[k] = unbuilt_routine<suffix_id("Init_GetMotionFileString"), 17, MotionFileString>();
    if (k == 31) ftData_803C24EC[k] = unbuilt_routine<suffix_id("Init_GetMotionFileString"), 31, MotionFileString>();
  }
  ftData_UnkDemoCallbacks0[0] = &shims::ftQd_Init_UnkDemoCallbacks0;
  ftData_UnkDemoCallbacks0[qh] = &shims::ftQh_Init_UnkDemoCallbacks0;
  ftData_UnkDemoCallbacks0[17] = &shims::ftQz_Init_UnkDemoCallbacks0;
  ftData_UnkDemoCallbacks0[31] = &shims::ftVg_Init_UnkDemoCallbacks0;

  for (int k : {qh, qx}) {
    ftData_KindModelEvents.repeat[k] =
        k == qh ? unbuilt_routine<suffix_id("Init_OnModelEvent"), qh, ModelEventRepeat>()
                : unbuilt_routine<suffix_id("Init_OnModelEvent"), qx, ModelEventRepeat>();
    ftData_KindModelEvents.object[k] =
        k == qh ? unbuilt_routine<suffix_id("GetAccessoryObject"), qh, AccessoryObject>()
                : unbuilt_routine<suffix_id("GetAccessoryObject"), qx, AccessoryObject>();
  }
}

}  // namespace quorl_link

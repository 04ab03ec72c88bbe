// Loading a kind's fighter data and its animation clips: the data archive
// with its owner-bit rewrite for added kinds, the template snapshots, the
// whole animation archive with its bound rows, and the clip reads into the
// fighter's two work buffers.
#include <cstring>

#include "quorl_core/src/gstatic.hpp"
#include "quorl_core/src/panic.hpp"
#include "quorl_core/src/streams.hpp"
#include "quorl_fighter/src/imports.hpp"
#include "quorl_fighter/src/tables_kind.hpp"
#include "quorl_fighter/src/tu/fighter.hpp"
#include "quorl_fighter/src/tu/ftdata.hpp"
#include "quorl_runtime/src/tu/gobj.hpp"
#include "quorl_types/gen/records_anim.hpp"
#include "quorl_types/gen/records_fighter.hpp"
#include "quorl_types/gen/records_fighter_image.hpp"

namespace ftdata {

using quorl_types::gen::FigaTree;
using quorl_types::gen::Fighter;
using quorl_types::gen::Fighter_WaitAnimData;
namespace imports = quorl_fighter::imports;

QUORL_GBSS Fighter_WaitAnimData* ftData_TemplateSnapshots[FTDATA_TEMPLATE_SLOTS];

namespace {

constexpr std::int32_t added_kinds_from = 33;
constexpr std::int32_t leading_climber = 10;
constexpr std::int32_t partner_climber = 11;
constexpr std::int32_t empty_row_code = 2;
constexpr std::uint32_t owner_mask = 0x3F;
constexpr std::uint32_t owner_kept = 0x21;
constexpr std::uint32_t tag_first_buffer = 2575;
constexpr std::uint32_t tag_second_buffer = 2629;

std::int32_t checked(std::int32_t kind) {
  if (kind < 0 || kind >= FTDATA_KINDS) {
    quorl::panicf("index out of bounds: the len is {} but the index is {}", FTDATA_KINDS, kind);
  }
  return kind;
}

const char* or_null(const char* text) { return text != nullptr ? text : "(null)"; }

void set_owner(Fighter_WaitAnimData& row, std::int32_t kind) {
  auto flags = static_cast<std::uint32_t>(row.x10_animCurrFlags);
  if ((flags & owner_mask) == owner_kept) return;
  std::uint32_t owner = kind < 64 ? static_cast<std::uint32_t>(kind) : 32u;
  row.x10_animCurrFlags = static_cast<std::int32_t>((flags & ~owner_mask) | owner);
}

// Step 5 of the load: an added kind's rows take the kind as their owner.
void rewrite_added_kind(std::int32_t kind, const quorl_fighter::FighterDataFile& file, TKV_Archive* archive) {
  OSReport("jx: ftData_8008572C kind=%d file=%s sym=%s\n", kind, or_null(file.file), or_null(file.symbol));
  const std::uint8_t* motion = nullptr;
  const std::uint8_t* demo = nullptr;
  std::uint32_t motion_count = 0;
  std::uint32_t demo_count = 0;
  if (!imports::Qjw_KindRowCodes.installed() ||
      !imports::Qjw_KindRowCodes(kind, &motion, &motion_count, &demo, &demo_count)) {
    motion_count = 0;
    demo_count = 0;
  }
  quorl_types::gen::ftData* data = ftData_Loaded[kind];
  std::int32_t rows = ftData_MotionAnims[kind].count;
  // A code list never reaches past the kind's table.
  if (rows < 0 || data == nullptr || data->xC == nullptr) motion_count = 0;
  if (motion_count > static_cast<std::uint32_t>(rows)) motion_count = static_cast<std::uint32_t>(rows);
  std::int32_t rewritten = 0;
  std::int32_t skipped = 0;
  for (std::uint32_t i = 0; i < motion_count; ++i) {
    if (motion[i] == empty_row_code) {
      ++skipped;
    } else {
      set_owner(data->xC[i], kind);
      ++rewritten;
    }
  }
  if (rows != rewritten + skipped) {
    OSReport("jx: kind %d: motion table ends after %d entries (the base has %d); the rest keep their authored flags\n",
             kind, rewritten + skipped, rows);
  }
  OSReport("jx: kind %d: %d motion rows rewritten, %d empty rows skipped\n", kind, rewritten, skipped);
  if (data != nullptr && data->x14 != nullptr) {
    std::int32_t old = ftData_DemoAnims[kind].count;
    if (old >= 0 && demo_count > static_cast<std::uint32_t>(old)) demo_count = static_cast<std::uint32_t>(old);
    auto n = static_cast<std::int32_t>(demo_count);
    for (std::int32_t i = 0; i < n; ++i) set_owner(data->x14[i], kind);
    if (old != n) {
      OSReport("jx: kind %d has %d demo motions, not the base's %d\n", kind, n, old);
      ftData_DemoAnims[kind].count = n;
    }
  }
  if (archive != nullptr) Qel_FtFunctionInstall(kind, archive->data, archive->header.data_size);
}

// Binds rows [first, last] of a row table to the clips of an archive image
// at base of `size` bytes (0: size unknown).
void bind_rows(std::int32_t kind, Fighter_WaitAnimData* rows, std::int32_t first, std::int32_t last, void* base,
               std::uint32_t size) {
  if (rows == nullptr) return;
  for (std::int32_t i = first; i <= last; ++i) {
    Fighter_WaitAnimData& row = rows[i];
    auto bytes = static_cast<std::uint32_t>(row.x8);
    if (bytes == 0) continue;
    if (bytes > FTDATA_CLIP_LIMIT) {
      quorl::streams::to_stderr(fmt::format(
          "fighter figatree over: kind {} row {} clip is {} bytes (0x{:X}), over the animation buffer of {} bytes "
          "(0x{:X}); the row plays no animation\n",
          kind, i, bytes, bytes, FTDATA_CLIP_LIMIT, FTDATA_CLIP_LIMIT));
      continue;
    }
    auto offset = static_cast<std::uint32_t>(row.x4);
    // A clip outside the archive would be read from beyond its block.
    if (size != 0 && (offset > size || bytes > size - offset)) {
      quorl::streams::to_stderr(fmt::format(
          "fighter figatree outside: kind {} row {} clip at 0x{:X} of {} bytes lies past the archive's {} bytes; the "
          "row plays no animation\n",
          kind, i, offset, bytes, size));
      continue;
    }
    row.x14 = reinterpret_cast<std::uintptr_t>(base) + offset;
  }
}

void take_work_buffers(Fighter* fp) {
  fp->x59C = static_cast<quorl_types::gen::Fighter_x59C_t*>(TKV_ObjAlloc(&fighter::work_buffer_pool));
  fp->x5A0 = static_cast<quorl_types::gen::Fighter_x59C_t*>(TKV_ObjAlloc(&fighter::work_buffer_pool));
  fp->x5A4 = 0;
  fp->x5A8 = 0;
}

bool is_defined_kind(std::int32_t kind) {
  return kind >= added_kinds_from && imports::Vuru_IsDefinedKind.installed() && imports::Vuru_IsDefinedKind(kind);
}

}  // namespace

std::int32_t ftData_TemplateSlot(std::int32_t kind) {
  switch (kind) {
    case 1: return 2;
    case 2: return 1;
    case 7: return 6;
    case 15: return 5;
    case 18: return 4;
    case 19: return 7;
    case 22: return 3;
    default: return 0;
  }
}

bool ftData_IsTemplateKind(std::int32_t kind) {
  return kind == 0 || kind == 1 || kind == 2 || kind == 7 || kind == 15 || kind == 18 || kind == 19 || kind == 22;
}

void ftData_8008572C(std::int32_t kind) {
  QUORL_OVERRIDE(ftData_8008572C, kind);
  ftData_SetupQelKinds();
  ftData_BindDefinedKinds();
  std::int32_t base = imports::Vuru_DefineBaseKind.installed() ? imports::Vuru_DefineBaseKind(kind) : -1;
  if (base >= 0) {
    ftData_8008572C(base);
    VuruDefine_ExtAttrBytes(kind, base);
    return;
  }
  checked(kind);
  if (ftData_Loaded[kind] == nullptr) {
    const quorl_fighter::FighterDataFile& file = quorl_fighter::ftData_803C1F40[kind];
    // A kind without a data archive has nothing to load.
    if (file.file != nullptr) {
      TKV_Archive* archive = nullptr;
      const std::uintptr_t list[] = {reinterpret_cast<std::uintptr_t>(&ftData_Loaded[kind]),
                                     reinterpret_cast<std::uintptr_t>(file.symbol), 0};
      lbArchive_80017040(&archive, file.file, list, 3);
      if (kind >= added_kinds_from) rewrite_added_kind(kind, file, archive);
    }
  }
  if (ftData_IsTemplateKind(kind)) ftData_TakeTemplateSnapshot(kind);
}

void ftData_TakeTemplateSnapshot(std::int32_t kind) {
  QUORL_OVERRIDE(ftData_TakeTemplateSnapshot, kind);
  if (!imports::Vuru_DefineCount.installed() || imports::Vuru_DefineCount() == 0) return;
  Fighter_WaitAnimData*& slot = ftData_TemplateSnapshots[ftData_TemplateSlot(kind)];
  quorl_types::gen::ftData* data = ftData_Loaded[checked(kind)];
  if (slot != nullptr || data == nullptr) return;
  std::int32_t rows = ftData_MotionAnims[kind].count;
  std::size_t bytes = rows > 0 ? static_cast<std::size_t>(rows) * sizeof(Fighter_WaitAnimData) : 0;
  void* copy = TKV_MemAlloc(static_cast<std::int32_t>(bytes));
  if (copy == nullptr) quorl::panic("Vuru definition descriptor allocation exhausted");
  if (bytes != 0 && data->xC != nullptr) std::memcpy(copy, data->xC, bytes);
  slot = static_cast<Fighter_WaitAnimData*>(copy);
}

void ftData_80085B10(Fighter* fp) {
  QUORL_OVERRIDE(ftData_80085B10, fp);
  std::int32_t kind = checked(fp->kind);
  take_work_buffers(fp);
  fp->x58C = static_cast<std::uint32_t>(ftData_MotionAnims[kind].count);
  ftData_80085A14(kind);
  if (!imports::Vuru_DefineThrownAs.installed()) return;
  std::int32_t as = imports::Vuru_DefineThrownAs(kind);
  if (as >= 0 && as != kind) ftData_PrepareThrowBanks(as);
  if (!imports::Vuru_DefineThrownAsRow.installed()) return;
  for (std::int32_t r = 0; r < 4; ++r) {
    std::int32_t row_as = imports::Vuru_DefineThrownAsRow(kind, r);
    if (row_as >= 0 && row_as != kind && row_as != as) ftData_PrepareThrowBanks(row_as);
  }
}

void ftData_80085A14(std::int32_t kind) {
  QUORL_OVERRIDE(ftData_80085A14, kind);
  ftData_AnimBank& bank = ftData_MotionAnims[checked(kind)];
  if (bank.data != nullptr) return;
  const char* name = quorl_fighter::ftData_KindAnimFiles[kind];
  // A kind without an animation archive plays no clips.
  if (name == nullptr) return;
  void* buffer = nullptr;
  std::uint32_t size = 0;
  lbFile_800168A0(1, name, &buffer, &size);
  OSReport("AllA anim: kind %d file %s size 0x%X\n", kind, name, size);
  if (buffer == nullptr) quorl::panic("ftdata:0x974");
  quorl_types::gen::ftData* data = ftData_Loaded[kind];
  if (data != nullptr) bind_rows(kind, data->xC, 0, bank.count - 1, buffer, size);
  bank.data = buffer;
}

void ftData_80085B98(Fighter* fp, std::int32_t first, std::int32_t last) {
  QUORL_OVERRIDE(ftData_80085B98, fp, first, last);
  std::int32_t kind = checked(fp->kind);
  void* base = ftData_DemoAnims[kind].data;
  if (is_defined_kind(kind) && imports::Vuru_DefineIsNone.installed() && imports::Vuru_DefineIsNone(kind) &&
      !(imports::Vuru_DefineTemplateSkeleton.installed() && imports::Vuru_DefineTemplateSkeleton(kind))) {
    ftData_80085A14(kind);
    base = ftData_MotionAnims[kind].data;
  }
  take_work_buffers(fp);
  std::int32_t count = ftData_DemoAnims[kind].count;
  fp->x58C = static_cast<std::uint32_t>(count);
  if (last >= count) quorl::panicf("Demo Status error! {}", last);
  quorl_types::gen::ftData* data = ftData_Loaded[kind];
  if (base != nullptr && data != nullptr) bind_rows(kind, data->x14, first < 0 ? 0 : first, last, base, 0);
  ftData_DemoAnims[kind].data = nullptr;
}

Fighter_WaitAnimData* ftData_80085FD4(Fighter* fp, std::int32_t n) {
  QUORL_OVERRIDE(ftData_80085FD4, fp, n);
  Fighter_WaitAnimData* row = &fp->x24[n];
  if (fp->kind != partner_climber || row->x14 != 0 || Player_GetPlayerSlotType(fp->player_idx) == 2) return row;
  quorl_types::gen::ftData* lead = ftData_Loaded[leading_climber];
  if (lead == nullptr || lead->xC == nullptr || n >= ftData_MotionAnims[leading_climber].count) return row;
  return &lead->xC[n];
}

std::int32_t ftData_80086060(Fighter* fp, std::int32_t n) {
  QUORL_OVERRIDE(ftData_80086060, fp, n);
  return ftData_80085FD4(fp, n)->x8;
}

void ftData_ReadMotionAnim(ftData_MotionRead* result, Fighter* fp, Fighter* provider, std::int32_t n,
                           std::uintptr_t held, void* buffer, std::uint32_t line) {
  QUORL_OVERRIDE(ftData_ReadMotionAnim, result, fp, provider, n, held, buffer, line);
  const Fighter_WaitAnimData* row = ftData_80085FD4(provider, n);
  auto bytes = static_cast<std::uint32_t>(row->x8);
  // An unbound row reads as no clip; one bound past the buffer's size (only
  // an unchecked binding makes one) too, rather than overrun the buffer.
  if (row->x14 == 0 || bytes > FTDATA_CLIP_LIMIT) {
    *result = {true, nullptr, 0};
    return;
  }
  if (held == row->x14) {
    *result = {false, nullptr, 0};
    return;
  }
  if (row->x14 >= FTDATA_MEMORY_SOURCE) {
    std::memcpy(buffer, reinterpret_cast<const void*>(row->x14), bytes);
  } else {
    lbArq_80014BD0(row->x14, buffer, (bytes + 31u) & ~31u, nullptr, 0);
  }
  TKV_Archive archive{};
  if (::TKV_ArchiveParse(&archive, buffer, bytes) == -1) {
    quorl::panicf("TKV_ArchiveParse error! {:x} (ftdata:0x{:X})", n, line);
  }
  void* clip =
      row->x0 != nullptr ? ::TKV_ArchiveGetPublicAddress(&archive, reinterpret_cast<const char*>(row->x0)) : nullptr;
  *result = {true, static_cast<FigaTree*>(clip), row->x14};
}

FigaTree* ftData_80085CD8(Fighter* fp, Fighter* provider, std::int32_t n) {
  QUORL_OVERRIDE(ftData_80085CD8, fp, provider, n);
  if (n < 0 || static_cast<std::uint32_t>(n) >= provider->x58C) return nullptr;
  ftData_MotionRead read{};
  ftData_ReadMotionAnim(&read, fp, provider, n, fp->x5A4, fp->x59C, tag_first_buffer);
  if (read.read) {
    fp->x590 = read.clip;
    fp->x5A4 = read.source;
  }
  return fp->x590;
}

FigaTree* ftData_LoadMotionAnim(Fighter* fp, std::int32_t n) {
  QUORL_OVERRIDE(ftData_LoadMotionAnim, fp, n);
  if (n < 0 || static_cast<std::uint32_t>(n) >= fp->x58C) return fp->x598;
  ftData_MotionRead read{};
  ftData_ReadMotionAnim(&read, fp, fp, n, fp->x5A8, fp->x5A0, tag_second_buffer);
  if (read.read) {
    fp->x598 = read.clip;
    fp->x5A8 = read.source;
  }
  return fp->x598;
}

bool ftData_ReleaseKindAnims(std::int32_t kind, GObj* gobj) {
  QUORL_OVERRIDE(ftData_ReleaseKindAnims, kind, gobj);
  ftData_AnimBank& bank = ftData_MotionAnims[checked(kind)];
  if (bank.data == nullptr || !lbHeap_Contains(1, reinterpret_cast<std::uintptr_t>(bank.data))) return false;
  GObj* head = TKV_GObjLib.plink_head != nullptr ? TKV_GObjLib.plink_head[8] : nullptr;
  for (GObj* g = head; g != nullptr; g = g->next) {
    if (g == gobj) continue;
    auto* other = static_cast<Fighter*>(g->user_data);
    if (other != nullptr && other->kind == kind) return false;
  }
  lbMemFreeToHeap(1, bank.data);
  bank.data = nullptr;
  return true;
}

}  // namespace ftdata

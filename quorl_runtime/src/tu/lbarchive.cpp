#include "quorl_runtime/src/tu/lbarchive.hpp"

#include "quorl_runtime/src/tu/lbext.hpp"
#include "quorl_runtime/src/tu/lbfile.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"

namespace {

constexpr const char* unit_file = "src/quorl/lb/lbarchive.c";

enum class Missing { stop, report };

void resolve(TKV_Archive* archive, const std::uintptr_t* list, std::int32_t length, Missing missing) {
  for (std::int32_t i = 0; i + 1 < length; i += 2) {
    auto** out = reinterpret_cast<void**>(list[i]);
    if (out == nullptr) return;
    const char* symbol = reinterpret_cast<const char*>(list[i + 1]);
    *out = nullptr;
    *out = TKV_ArchiveGetPublicAddress(archive, symbol);
    if (*out != nullptr) continue;
    OSReport("Cannot find symbol %s.\n", symbol);
    if (missing == Missing::stop) OSPanic(unit_file, 87, "0");
  }
}

// The archive from the preload cache, else loaded here; true when cached.
bool preload_or_load(TKV_Archive*& archive, const char* name) {
  archive = static_cast<TKV_Archive*>(lbDvd_8001819C(name));
  if (archive != nullptr) return true;
  archive = lbArchive_LoadArchive(name);
  return false;
}

}  // namespace

TKV_Archive* lbArchive_LoadArchive(const char* name) {
  std::uint32_t size = lbFileGetSize(name);
  void* image = lbHeap_Alloc(0, (size + 31) & ~std::uint32_t{31});
  auto* archive = static_cast<TKV_Archive*>(lbHeap_Alloc(0, sizeof(TKV_Archive)));
  std::uint32_t stored = 0;
  lbFile_8001668C(name, image, &stored);
  lbArchive_InitializeDAT(archive, image, stored);
  return archive;
}

void lbArchive_InitializeDAT(TKV_Archive* archive, void* image, std::uint32_t size) {
  if (TKV_ArchiveParse(archive, image, size) == -1) {
    OSReport("TKV_ArchiveParse error!\n");
    OSPanic(unit_file, 24, "0");
  }
  for (std::int32_t i = 0;; ++i) {
    const char* name = TKV_ArchiveGetExtern(archive, i);
    if (name == nullptr) break;
    TKV_ArchiveLocateExtern(archive, name, nullptr);
  }
}

TKV_Archive* lbArchive_LoadSymbols(const char* name, const std::uintptr_t* list, std::int32_t length) {
  TKV_Archive* archive = lbArchive_LoadArchive(name);
  resolve(archive, list, length, Missing::stop);
  return archive;
}

TKV_Archive* lbArchive_80016DBC(const char* name, const std::uintptr_t* list, std::int32_t length) {
  TKV_Archive* archive = lbArchive_LoadArchive(name);
  resolve(archive, list, length, Missing::report);
  return archive;
}

void lbArchive_LoadSections(TKV_Archive* archive, const std::uintptr_t* list, std::int32_t length) {
  resolve(archive, list, length, Missing::report);
}

bool lbArchive_80016F80(TKV_Archive** out, const char* name) {
  TKV_Archive* archive = nullptr;
  bool preloaded = preload_or_load(archive, name);
  if (out != nullptr) *out = archive;
  return preloaded;
}

bool lbArchive_80017040(TKV_Archive** out, const char* name, const std::uintptr_t* list, std::int32_t length) {
  TKV_Archive* archive = nullptr;
  bool preloaded = preload_or_load(archive, name);
  resolve(archive, list, length, Missing::stop);
  if (out != nullptr) *out = archive;
  return preloaded;
}

bool lbArchive_800171CC(TKV_Archive** out, const char* name, const std::uintptr_t* list, std::int32_t length) {
  TKV_Archive* archive = nullptr;
  bool preloaded = preload_or_load(archive, name);
  resolve(archive, list, length, Missing::report);
  if (out != nullptr) *out = archive;
  return preloaded;
}

// The file image is freed through top_ptr, which also holds for an archive
// without a data block (its data pointer is null).
void lbArchive_80016EFC(TKV_Archive* archive) {
  if (archive == nullptr) OSPanic(unit_file, 149, "archive");
  if ((archive->flags & TKV_ARCHIVE_DONT_FREE) == 0) OSPanic(unit_file, 150, "archive->flags & TKV_ARCHIVE_DONT_FREE");
  lbMemFreeToHeap(0, archive->top_ptr);
  lbMemFreeToHeap(0, archive);
}

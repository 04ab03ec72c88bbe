#pragma once
// A stand-in for the engine's disc answers in the runtime's tests: files by
// exact name, device reads that copy, zero-fill and complete at once, the
// wait step counted, and heap 0 as a console heap over FakeOs.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quorl_runtime/src/imports.hpp"
#include "quorl_runtime/src/tu/lbheap.hpp"
#include "quorl_runtime/tests/fake_os.hpp"
#include "quorl_runtime/tests/report_capture.hpp"
#include "quorl_types/gen/records_save.hpp"

namespace quorl_runtime_test {

struct FakeDisc : FakeOs {
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<File> files;
  std::vector<std::string> requests;  // "entry src size type priority"
  int wait_steps = 0;
  std::int32_t cancel = 0;
  std::int32_t saved_us = 0;
  std::int32_t setting_us = 0;
  CaptureReports reports;
  StubInterrupts interrupts;
  SystemHeapZero heap_zero;

  static FakeDisc& self() { return static_cast<FakeDisc&>(*active()); }

  FakeDisc() {
    DVDConvertPathToEntrynum.fn = [](const char* path) {
      const auto& f = self().files;
      for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i].name == path) return static_cast<std::int32_t>(i + 1);
      }
      return std::int32_t{-1};
    };
    DVDFastOpen.fn = [](std::int32_t entry, DVDFileInfo* info) {
      const auto& f = self().files;
      if (entry < 1 || static_cast<std::size_t>(entry) > f.size()) return std::int32_t{0};
      info->length = static_cast<std::uint32_t>(f[std::size_t(entry) - 1].bytes.size());
      return std::int32_t{1};
    };
    DVDClose.fn = [](DVDFileInfo*) { return std::int32_t{1}; };
    TKV_DevComRequestAt.fn = [](std::int32_t entry, std::uint32_t src, std::uintptr_t dst, std::uint32_t size,
                                std::uint16_t type, std::int32_t priority, TKV_DevComCallback done, std::uint32_t arg) {
      FakeDisc& d = self();
      d.requests.push_back(fmt::format("{} {} {} {:#x} {}", entry, src, size, type, priority));
      const auto& bytes = d.files.at(std::size_t(entry) - 1).bytes;
      std::uint32_t n = src < bytes.size() ? std::min<std::uint32_t>(size, std::uint32_t(bytes.size()) - src) : 0;
      auto* out = reinterpret_cast<std::uint8_t*>(dst);
      std::memcpy(out, bytes.data() + src, n);
      std::memset(out + n, 0, size - n);
      done(7, arg, out, d.cancel);
      return std::uint32_t{7};
    };
    lb_800195D0.fn = [] { ++self().wait_steps; };
    // The language records as saved_us and setting_us give them.
    gmMainLib_GetGamePrefs.fn = [] {
      static quorl_types::gen::GamePrefs prefs;
      prefs.saved_language = static_cast<std::uint8_t>(self().saved_us);
      return &prefs;
    };
    gmMainLib_804D3EE0.fn = [] {
      static std::uint8_t setting;
      setting = static_cast<std::uint8_t>(self().setting_us);
      return &setting;
    };
  }
  ~FakeDisc() {
    DVDConvertPathToEntrynum.fn = nullptr;
    DVDFastOpen.fn = nullptr;
    DVDClose.fn = nullptr;
    TKV_DevComRequestAt.fn = nullptr;
    lb_800195D0.fn = nullptr;
    gmMainLib_GetGamePrefs.fn = nullptr;
    gmMainLib_804D3EE0.fn = nullptr;
    lbDvd_8001819C.fn = nullptr;
  }

  void add(std::string name, std::vector<std::uint8_t> bytes) { files.push_back({std::move(name), std::move(bytes)}); }
};

}  // namespace quorl_runtime_test

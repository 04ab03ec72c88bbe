// operator new and delete go through the tracking allocator; every form,
// sized or not, gives the allocator back exactly the size it handed out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "quorl_core/src/alloc/tracking.hpp"

namespace {

namespace alloc = quorl::alloc;

std::int64_t heap_count() { return alloc::system_heap_counter().load(); }

struct Form {
  const char* name;
  std::function<void*(std::size_t)> make;
  std::function<void(void*, std::size_t)> drop;
  std::size_t align;
};

TEST(AllocNewDelete, EveryFormIsCountedAndReleasedExactly) {
  using std::align_val_t;
  const align_val_t a64{64}, a4k{4096};
  const Form forms[] = {
      {"new / delete", [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t) { ::operator delete(p); }, 16},
      {"new / sized delete", [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t n) { ::operator delete(p, n); }, 16},
      {"new[] / delete[]", [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t) { ::operator delete[](p); }, 16},
      {"new[] / sized delete[]", [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t n) { ::operator delete[](p, n); }, 16},
      {"nothrow new / nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }, 16},
      {"nothrow new[] / nothrow delete[]", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }, 16},
      {"aligned new / aligned delete", [=](std::size_t n) { return ::operator new(n, a64); },
       [=](void* p, std::size_t) { ::operator delete(p, a64); }, 64},
      {"aligned new / sized aligned delete", [=](std::size_t n) { return ::operator new(n, a4k); },
       [=](void* p, std::size_t n) { ::operator delete(p, n, a4k); }, 4096},
      {"aligned new[] / aligned delete[]", [=](std::size_t n) { return ::operator new[](n, a64); },
       [=](void* p, std::size_t) { ::operator delete[](p, a64); }, 64},
      {"aligned new[] / sized aligned delete[]", [=](std::size_t n) { return ::operator new[](n, a4k); },
       [=](void* p, std::size_t n) { ::operator delete[](p, n, a4k); }, 4096},
      {"aligned nothrow new / aligned nothrow delete",
       [=](std::size_t n) { return ::operator new(n, a64, std::nothrow); },
       [=](void* p, std::size_t) { ::operator delete(p, a64, std::nothrow); }, 64},
      {"aligned nothrow new[] / aligned nothrow delete[]",
       [=](std::size_t n) { return ::operator new[](n, a4k, std::nothrow); },
       [=](void* p, std::size_t) { ::operator delete[](p, a4k, std::nothrow); }, 4096},
  };
  for (const Form& f : forms) {
    for (std::size_t n : {0u, 1u, 100u, 5000u}) {
      SCOPED_TRACE(testing::Message() << f.name << ", " << n << " bytes");
      std::int64_t before = heap_count();
      void* p = f.make(n);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % f.align, 0u);
      // The header in front of the object costs max(16, alignment) bytes.
      EXPECT_EQ(heap_count(), before + static_cast<std::int64_t>(n + f.align));
      std::memset(p, 0x3C, n);
      f.drop(p, n);
      EXPECT_EQ(heap_count(), before);
    }
  }
}

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {
  char payload[300] = {};
};
struct alignas(128) Wide {
  char bytes[200];
};

TEST(AllocNewDelete, DeleteExpressionsOfTheLanguageAndLibrary) {
  std::int64_t before = heap_count();
  {
    char* bytes = new char[1000];  // trivial array: its delete is unsized
    delete[] bytes;
    Base* b = new Derived;  // sized delete with the dynamic type's size
    delete b;
    auto* w = new Wide[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % alignof(Wide), 0u);
    delete[] w;
    auto shared = std::make_shared<Wide>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shared.get()) % alignof(Wide), 0u);
    // Grown inside the C++ library, whose frees are unsized.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "grows past its inline buffer ";
    EXPECT_GT(heap_count(), before);
  }
  EXPECT_EQ(heap_count(), before);
}

TEST(AllocNewDelete, FailedRequests) {
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  const std::size_t overflowing = std::numeric_limits<std::size_t>::max() - 4;
  // The first throw of the process sets up the unwinder's own state.
  try {
    (void)::operator new(huge);
  } catch (const std::bad_alloc&) {
  }
  for (std::size_t n : {huge, overflowing}) {
    SCOPED_TRACE(n);
    std::int64_t before = heap_count();
    EXPECT_EQ(::operator new(n, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](n, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_THROW((void)::operator new(n), std::bad_alloc);
    EXPECT_THROW((void)::operator new[](n, std::align_val_t{4096}), std::bad_alloc);
    ::operator delete(nullptr);
    ::operator delete[](nullptr, std::align_val_t{64});
    EXPECT_EQ(heap_count(), before);
  }
}

// The guard page's fault is the point, not the sanitizer's report.
__attribute__((no_sanitize("undefined"))) void store_at(volatile char* p, std::size_t index) { p[index] = 1; }

TEST(AllocNewDeleteDeathTest, GuardModeCatchesAnArrayOverrun) {
  // The header sits in front, so the array's end meets the guard page.
  auto run = [](std::size_t index) {
    alloc::set_guard(true, 4096);
    store_at(static_cast<volatile char*>(static_cast<void*>(new char[4096])), index);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(4095), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run(4096), testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace

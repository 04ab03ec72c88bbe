// Devices, errors, loss and threads on each backend.
#include <gtest/gtest.h>

#include <thread>

#include "quorl_gpu/tests/gpu_harness.hpp"

namespace quorl_gpu::test {
namespace {

class DeviceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string why;
    gpu_ = open_gpu(GetParam(), &why);
    ASSERT_TRUE(gpu_) << why;
  }
  void TearDown() override {
    if (gpu_) EXPECT_TRUE(gpu_->take_errors().empty());
  }
  Device& dev() { return *gpu_->device; }
  std::unique_ptr<Gpu> gpu_;
};

TEST_P(DeviceTest, ClearReadsBackExactly) {
  auto t = make_target(dev(), 65, 3);
  auto enc = dev().create_command_encoder();
  auto pass = enc->begin_render_pass(
      RenderPassDesc{"clear",
                     {ColorAttachment{t->create_view(), nullptr, LoadOp::clear, StoreOp::store, {0.2, 0.4, 0.6, 1.0}}},
                     std::nullopt});
  pass.end();
  dev().queue().submit(enc->finish());
  Image img = read_back(dev(), t);
  ASSERT_EQ(img.bytes.size(), 65u * 3 * 4);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 65; ++x) ASSERT_EQ(img.at(x, y), (Rgba{51, 102, 153, 255})) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Backends, DeviceTest, ::testing::Values(Backend::vulkan),
                         [](const auto& i) { return std::string(backend_name(i.param)); });

}  // namespace
}  // namespace quorl_gpu::test

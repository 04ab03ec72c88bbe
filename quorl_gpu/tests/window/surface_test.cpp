// Window surfaces under a private X server: every present mode shows its
// clear colour in the window, and a resize gives outdated, reconfigure,
// present.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "quorl_gpu/tests/gpu_harness.hpp"

namespace quorl_gpu::test {
namespace {

// An X server of the test's own on a free display.
class PrivateX {
 public:
  PrivateX() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~PrivateX() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

class Window {
 public:
  explicit Window(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window_ = SDL_CreateWindow("surface", 0, 0, 96, 64, SDL_WINDOW_SHOWN);
    if (!window_) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return;
    source.x11_display = info.info.x11.display;
    source.x11_window = info.info.x11.window;
    reader_ = XOpenDisplay(display.c_str());
    XSetErrorHandler(&ignore_x_errors);
  }
  ~Window() {
    if (reader_) XCloseDisplay(reader_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  bool ok() const { return window_ && source.x11_window && reader_; }
  void resize(int w, int h) {
    SDL_SetWindowSize(window_, w, h);
    XSync(static_cast<Display*>(source.x11_display), False);
    SDL_PumpEvents();
  }
  // The window's pixel as 0xRRGGBB; waits until it equals `want` or a second passes.
  std::uint32_t pixel_when(int x, int y, std::uint32_t want) {
    std::uint32_t got = 0xFFFFFFFF;
    for (int i = 0; i < 100; ++i) {
      SDL_PumpEvents();
      XImage* img = XGetImage(reader_, source.x11_window, x, y, 1, 1, AllPlanes, ZPixmap);
      if (img) {
        got = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
      }
      if (got == want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }
  SurfaceSource source;

 private:
  SDL_Window* window_ = nullptr;
  Display* reader_ = nullptr;
};

// Clears to `c` and marks the top-left 16x16 pixels white, so that the
// window shows which way up the picture is.
void clear_and_present(Device& d, Surface& s, Rgba c) {
  auto st = s.current_texture();
  ASSERT_TRUE(st.status == SurfaceStatus::good || st.status == SurfaceStatus::suboptimal);
  ASSERT_TRUE(st.texture);
  auto enc = d.create_command_encoder();
  auto p = enc->begin_render_pass(
      RenderPassDesc{"clear",
                     {ColorAttachment{st.texture->create_view(), nullptr, LoadOp::clear, StoreOp::store,
                                      Color{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0}}},
                     std::nullopt});
  const auto& td = st.texture->desc();
  auto layout = d.create_pipeline_layout(PipelineLayoutDesc{"l", {}, 0});
  RenderPipelineDesc desc;
  desc.layout = layout;
  desc.vertex = ShaderStageDesc{shader(d, kVertexShader), "main"};
  desc.buffers = {standard_vertex_layout()};
  desc.fragment = ShaderStageDesc{shader(d, kFragmentShader), "main"};
  desc.targets = {ColorTargetState{td.format}};
  auto pipeline = d.create_render_pipeline(desc);
  std::vector<Vertex> v;
  push_rect(v, 0, 0, 16, 16, {255, 255, 255, 255}, false, static_cast<float>(td.width), static_cast<float>(td.height));
  auto vb = make_buffer(d, v, buffer_usage::vertex);
  p.set_pipeline(pipeline);
  p.set_vertex_buffer(0, vb);
  p.draw(6);
  p.end();
  d.queue().submit(enc->finish());
  s.present();
}

std::uint32_t rgb(Rgba c) { return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]; }

class SurfaceTest : public ::testing::TestWithParam<Backend> {};

TEST_P(SurfaceTest, EveryPresentModeShowsItsClearColourAndAResizeIsOutdated) {
  use_test_environment();
  PrivateX x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  Window win(x.display());
  ASSERT_TRUE(win.ok()) << SDL_GetError();
  auto inst = create_instance(InstanceDesc{{GetParam()}, true, win.source.x11_display});
  ASSERT_TRUE(inst) << inst.error();
  auto surface = (*inst)->create_surface(win.source);
  ASSERT_TRUE(surface) << surface.error();
  auto adapter = (*inst)->request_adapter(surface->get());
  ASSERT_TRUE(adapter) << adapter.error();
  auto device = (*adapter)->request_device(DeviceDesc{"window", 64, false});
  ASSERT_TRUE(device) << device.error();
  std::vector<std::string> errors;
  (*device)->set_uncaptured_error_callback([&](const GpuError& e) { errors.push_back(e.message); });
  Surface& s = **surface;
  Device& d = **device;
  SurfaceCapabilities caps = s.capabilities(**adapter);
  ASSERT_FALSE(caps.formats.empty());
  ASSERT_FALSE(caps.present_modes.empty());
  if (GetParam() == Backend::vulkan) {
    EXPECT_EQ(caps.present_modes.size(), 4u);
  }
  std::uint8_t k = 0;
  for (PresentMode m : caps.present_modes) {
    s.configure(*device, SurfaceConfiguration{caps.formats[0], 96, 64, m, 2});
    Rgba c{std::uint8_t(40 + 50 * k), std::uint8_t(200 - 30 * k), std::uint8_t(17 * k + 5), 255};
    ++k;
    for (int frame = 0; frame < 2; ++frame) clear_and_present(d, s, c);
    EXPECT_EQ(win.pixel_when(20, 20, rgb(c)), rgb(c)) << present_mode_name(m);
    EXPECT_EQ(win.pixel_when(95, 63, rgb(c)), rgb(c)) << present_mode_name(m);
    EXPECT_EQ(win.pixel_when(3, 3, 0xFFFFFF), 0xFFFFFFu) << present_mode_name(m);
    EXPECT_EQ(win.pixel_when(3, 60, rgb(c)), rgb(c)) << present_mode_name(m);
  }
  // A resize: outdated until reconfigured.
  win.resize(128, 80);
  SurfaceTexture st;
  for (int i = 0; i < 100; ++i) {
    st = s.current_texture();
    if (st.status == SurfaceStatus::outdated) break;
    if (st.texture) s.present();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(st.status, SurfaceStatus::outdated);
  s.configure(*device, SurfaceConfiguration{caps.formats[0], 128, 80, caps.present_modes[0], 2});
  Rgba c{12, 34, 56, 255};
  clear_and_present(d, s, c);
  EXPECT_EQ(win.pixel_when(127, 79, rgb(c)), rgb(c));
  EXPECT_EQ(win.pixel_when(15, 15, 0xFFFFFF), 0xFFFFFFu);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

INSTANTIATE_TEST_SUITE_P(Backends, SurfaceTest, ::testing::Values(Backend::vulkan, Backend::gl),
                         [](const auto& i) { return std::string(backend_name(i.param)); });

}  // namespace
}  // namespace quorl_gpu::test

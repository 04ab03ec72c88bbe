// The OpenGL 4.5 core backend through EGL without a surface. One thread owns
// the context and runs every GL call; a caller waits for its job, and the
// errors the job raised are reported on the caller's thread. Clip control
// puts row 0 at the top and depth in 0..1, as on Vulkan.
//
// Shader text arrives as the translator's OpenGL flavour of GLSL 4.50: its
// blocks and combined samplers carry no bindings, so after linking the
// backend binds them by the names the translation lists. Buffers take GL
// binding points per kind in the pipeline layout's order; each combined
// sampler of the program takes a texture unit of its own, filled at draw
// time with the texture and sampler it joins. Push constants are a std140
// uniform block at the binding after the layout's uniform buffers (llvmpipe
// reads fragment storage blocks written between draws as zero).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "quorl_core/src/hash_constants.hpp"
#include "quorl_gpu/src/backends.hpp"
#include "quorl_gpu/src/commands.hpp"
#include "quorl_gpu/src/gl/x11_window.hpp"
#include "quorl_gpu/src/gpu.hpp"
#include "quorl_gpu/src/shader_source.hpp"

namespace quorl_gpu {
namespace {

#define QUORL_GL_FUNCS(X)                                                      \
  X(PFNGLGETERRORPROC, GetError)                                               \
  X(PFNGLGETSTRINGPROC, GetString)                                             \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                         \
  X(PFNGLGETINTERNALFORMATIVPROC, GetInternalformativ)                         \
  X(PFNGLENABLEPROC, Enable)                                                   \
  X(PFNGLDISABLEPROC, Disable)                                                 \
  X(PFNGLENABLEIPROC, Enablei)                                                 \
  X(PFNGLDISABLEIPROC, Disablei)                                               \
  X(PFNGLDEBUGMESSAGECALLBACKPROC, DebugMessageCallback)                       \
  X(PFNGLCLIPCONTROLPROC, ClipControl)                                         \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                 \
  X(PFNGLFINISHPROC, Finish)                                                   \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                         \
  X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                                     \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, NamedBufferStorage)                           \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                           \
  X(PFNGLGETNAMEDBUFFERSUBDATAPROC, GetNamedBufferSubData)                     \
  X(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, CopyNamedBufferSubData)                   \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                     \
  X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange)                                 \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                           \
  X(PFNGLCREATETEXTURESPROC, CreateTextures)                                   \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                         \
  X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                               \
  X(PFNGLTEXTURESTORAGE2DMULTISAMPLEPROC, TextureStorage2DMultisample)         \
  X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                             \
  X(PFNGLCLEARTEXIMAGEPROC, ClearTexImage)                                     \
  X(PFNGLTEXTUREVIEWPROC, TextureView)                                         \
  X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                           \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                   \
  X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                                 \
  X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                                   \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                             \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                             \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                   \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                         \
  X(PFNGLCREATESHADERPROC, CreateShader)                                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                     \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                         \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                               \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                       \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                         \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                             \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                     \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                           \
  X(PFNGLPROGRAMPARAMETERIPROC, ProgramParameteri)                             \
  X(PFNGLPROGRAMBINARYPROC, ProgramBinary)                                     \
  X(PFNGLGETPROGRAMBINARYPROC, GetProgramBinary)                               \
  X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)                       \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                         \
  X(PFNGLGETPROGRAMRESOURCEINDEXPROC, GetProgramResourceIndex)                 \
  X(PFNGLSHADERSTORAGEBLOCKBINDINGPROC, ShaderStorageBlockBinding)             \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                           \
  X(PFNGLPROGRAMUNIFORM1IPROC, ProgramUniform1i)                               \
  X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                           \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat)                 \
  X(PFNGLVERTEXARRAYATTRIBIFORMATPROC, VertexArrayAttribIFormat)               \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding)               \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib)                 \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, VertexArrayBindingDivisor)             \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer)                 \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer)               \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                           \
  X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                           \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)                 \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, NamedFramebufferDrawBuffers)         \
  X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, NamedFramebufferReadBuffer)           \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, NamedFramebufferDrawBuffer)           \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                           \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, ClearNamedFramebufferfv)                 \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, BlitNamedFramebuffer)                       \
  X(PFNGLVIEWPORTINDEXEDFPROC, ViewportIndexedf)                               \
  X(PFNGLDEPTHRANGEINDEXEDPROC, DepthRangeIndexed)                             \
  X(PFNGLSCISSORPROC, Scissor)                                                 \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                                           \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                             \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                             \
  X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei)                           \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei)                   \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                           \
  X(PFNGLCULLFACEPROC, CullFace)                                               \
  X(PFNGLFRONTFACEPROC, FrontFace)                                             \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                     \
  X(PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC, DrawArraysInstancedBaseInstance) \
  X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXBASEINSTANCEPROC, DrawElementsInstancedBaseVertexBaseInstance)

struct Gl {
#define QUORL_GL_MEMBER(type, name) type name = nullptr;
  QUORL_GL_FUNCS(QUORL_GL_MEMBER)
#undef QUORL_GL_MEMBER
  PFNGLPOLYGONOFFSETCLAMPPROC PolygonOffsetClamp = nullptr;
};

// Errors raised by the GL job now running on the context's thread.
thread_local std::vector<GpuError>* t_job_errors = nullptr;

void APIENTRY on_debug(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
  if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
  if (t_job_errors) {
    t_job_errors->push_back(GpuError{ErrorKind::validation, message ? message : "GL error"});
  } else {
    detail::count_stray_message();
    std::fputs(fmt::format("gpu: GL debug: {}\n", message ? message : "GL error").c_str(), stderr);
  }
}

// The thread that owns the context.
class GlThread {
 public:
  GlThread() = default;
  ~GlThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  quorl::Result<void> start(bool validation, void* x11_display) {
    std::promise<std::string> ready;
    auto fut = ready.get_future();
    thread_ = std::thread([this, validation, x11_display, &ready] {
      std::string why = open(validation, x11_display);
      ready.set_value(why);
      if (!why.empty()) return;
      loop();
      close();
    });
    std::string why = fut.get();
    if (!why.empty()) {
      thread_.join();
      return quorl::err(why);
    }
    return {};
  }

  // Runs `fn` on the context's thread and waits; the job's errors come back.
  std::vector<GpuError> run(const std::function<void(Gl&)>& fn) {
    std::vector<GpuError> errors;
    bool done = false;
    std::condition_variable done_cv;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([&] {
        t_job_errors = &errors;
        fn(gl);
        GLenum e;
        while ((e = gl.GetError()) != GL_NO_ERROR) {
          errors.push_back(GpuError{e == GL_OUT_OF_MEMORY ? ErrorKind::out_of_memory : ErrorKind::validation,
                                    e == GL_OUT_OF_MEMORY ? "Out of Memory" : fmt::format("GL error {:#x}", e)});
        }
        t_job_errors = nullptr;
        std::lock_guard l2(mutex_);
        done = true;
        done_cv.notify_all();
      });
    }
    cv_.notify_all();
    std::unique_lock lock(mutex_);
    done_cv.wait(lock, [&] { return done; });
    return errors;
  }

  // Runs `fn` later (object deletion).
  void post(std::function<void(Gl&)> fn) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([this, fn = std::move(fn)] {
        fn(gl);
        while (gl.GetError() != GL_NO_ERROR) {
        }
      });
    }
    cv_.notify_all();
  }

  Gl gl;
  std::string renderer, version;
  std::uint32_t sample_mask = 1;
  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }
  void* x11() const { return x11_; }

 private:
  void* x11_ = nullptr;
  std::string open(bool validation, void* x11_display) {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return "EGL lacks platform displays";
    // Windows need the display they live on; without one the context has no surface at all.
    display_ = x11_display ? get_display(EGL_PLATFORM_X11_KHR, x11_display, nullptr)
                           : get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    x11_ = x11_display;
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) return "no surfaceless EGL display";
    if (!eglBindAPI(EGL_OPENGL_API)) return "EGL cannot bind OpenGL";
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                              4,
                              EGL_CONTEXT_MINOR_VERSION,
                              5,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK,
                              EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_CONTEXT_OPENGL_DEBUG,
                              validation ? EGL_TRUE : EGL_FALSE,
                              EGL_NONE};
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context_ == EGL_NO_CONTEXT) return "no OpenGL 4.5 core context";
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return "eglMakeCurrent failed";
#define QUORL_GL_LOAD(type, name)                                  \
  gl.name = reinterpret_cast<type>(eglGetProcAddress("gl" #name)); \
  if (!gl.name) return "missing GL function gl" #name;
    QUORL_GL_FUNCS(QUORL_GL_LOAD)
#undef QUORL_GL_LOAD
    gl.PolygonOffsetClamp = reinterpret_cast<PFNGLPOLYGONOFFSETCLAMPPROC>(eglGetProcAddress("glPolygonOffsetClamp"));
    renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    if (validation) {
      gl.Enable(GL_DEBUG_OUTPUT);
      gl.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      gl.DebugMessageCallback(&on_debug, nullptr);
    }
    gl.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // WGSL's flat values come from a primitive's first vertex, as on Vulkan.
    gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl.Enable(GL_SCISSOR_TEST);
    GLint n = 0;
    gl.GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> counts(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) gl.GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, n, counts.data());
    std::vector<GLint> dcounts(16);
    GLint dn = 0;
    gl.GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_DEPTH_COMPONENT32F, GL_NUM_SAMPLE_COUNTS, 1, &dn);
    dcounts.resize(static_cast<std::size_t>(std::max(dn, 0)));
    if (dn > 0)
      gl.GetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_DEPTH_COMPONENT32F, GL_SAMPLES, dn, dcounts.data());
    for (GLint c : counts)
      if ((c == 2 || c == 4 || c == 8) && std::find(dcounts.begin(), dcounts.end(), c) != dcounts.end())
        sample_mask |= static_cast<std::uint32_t>(c);
    while (gl.GetError() != GL_NO_ERROR) {
    }
    return {};
  }

  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  void close() {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

using Ctx = std::shared_ptr<GlThread>;

class GlBuffer final : public Buffer {
 public:
  GlBuffer(Ctx c, std::uint64_t size, std::uint32_t usage) : Buffer(size, usage), ctx(std::move(c)) {}
  ~GlBuffer() override {
    if (name) ctx->post([n = name](Gl& gl) { gl.DeleteBuffers(1, &n); });
  }
  const std::uint8_t* host_bytes() const override { return host.data(); }
  Ctx ctx;
  GLuint name = 0;
  std::vector<std::uint8_t> host;  // read-mapped buffers live on the host
};

struct TexFormat {
  GLenum internal, format, type;
};
TexFormat gl_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::rgba8unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case TextureFormat::bgra8unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case TextureFormat::depth32float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
  }
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

class GlView final : public TextureView {
 public:
  GlView(std::shared_ptr<Texture> t, std::uint32_t b, std::uint32_t n, Ctx c)
      : TextureView(std::move(t), b, n), ctx(std::move(c)) {}
  ~GlView() override {
    if (name) ctx->post([n = name](Gl& gl) { gl.DeleteTextures(1, &n); });
  }
  Ctx ctx;
  GLuint name = 0;  // a texture view for sampling
};

class GlTexture final : public Texture {
 public:
  GlTexture(TextureDesc d, Ctx c) : Texture(std::move(d)), ctx(std::move(c)) {}
  ~GlTexture() override {
    if (name) ctx->post([n = name](Gl& gl) { gl.DeleteTextures(1, &n); });
  }
  std::shared_ptr<TextureView> create_view(const TextureViewDesc& d) override {
    std::uint32_t count = d.mip_level_count ? d.mip_level_count
                                            : desc_.mip_level_count - std::min(d.base_mip_level, desc_.mip_level_count);
    if (d.base_mip_level + count > desc_.mip_level_count || count == 0) {
      if (Device* dev = detail::current_device()) dev->raise(ErrorKind::validation, "create_view: mip range");
      return nullptr;
    }
    auto v = std::make_shared<GlView>(shared_from_this(), d.base_mip_level, count, ctx);
    if (desc_.usage & texture_usage::texture_binding) {
      GLenum target = desc_.sample_count > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
      ctx->run([&](Gl& gl) {
        gl.GenTextures(1, &v->name);
        gl.TextureView(v->name, target, name, gl_format(desc_.format).internal, d.base_mip_level, count, 0, 1);
      });
    }
    return v;
  }
  Ctx ctx;
  GLuint name = 0;
};

class GlSampler final : public Sampler {
 public:
  explicit GlSampler(Ctx c) : ctx(std::move(c)) {}
  ~GlSampler() override {
    if (name) ctx->post([n = name](Gl& gl) { gl.DeleteSamplers(1, &n); });
  }
  Ctx ctx;
  GLuint name = 0;
};

class GlBgl final : public BindGroupLayout {
 public:
  explicit GlBgl(BindGroupLayoutDesc d) : BindGroupLayout(std::move(d)) {}
};
class GlBindGroup final : public BindGroup {
 public:
  explicit GlBindGroup(BindGroupDesc d) : BindGroup(std::move(d)) {}
};

// GL binding points of a pipeline layout.
struct Slot {
  std::uint32_t group, binding;
  BindingType type;
  GLuint point;
  bool dynamic;
};
class GlLayout final : public PipelineLayout {
 public:
  explicit GlLayout(PipelineLayoutDesc d) : PipelineLayout(std::move(d)) {
    GLuint ub = 0, sb = 0;
    for (std::uint32_t g = 0; g < desc_.bind_group_layouts.size(); ++g) {
      auto entries = desc_.bind_group_layouts[g]->desc().entries;
      std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.binding < b.binding; });
      for (const auto& e : entries) {
        GLuint point = 0;
        switch (e.type) {
          case BindingType::uniform_buffer: point = ub++; break;
          case BindingType::storage_buffer: point = sb++; break;
          case BindingType::texture:
          case BindingType::sampler: break;  // units are the program's
        }
        slots.push_back({g, e.binding, e.type, point, e.has_dynamic_offset});
      }
    }
    push_point = ub;
  }
  const Slot* find(std::uint32_t g, std::uint32_t b) const {
    for (const auto& s : slots)
      if (s.group == g && s.binding == b) return &s;
    return nullptr;
  }
  std::vector<Slot> slots;
  GLuint push_point = 0;
};

// Program binaries by the hash of their shader texts. The data: "QGLC",
// version 1, the hash of the driver's renderer and version texts, the entry
// count, then per entry its key, binary format, size and bytes (little-endian
// words). Data of another driver or in another form is unusable.
class GlCache final : public PipelineCache {
 public:
  struct Entry {
    GLenum format;
    std::vector<std::uint8_t> bytes;
  };
  explicit GlCache(std::uint64_t driver) : driver_(driver) {}

  std::vector<std::uint8_t> data() override {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint64_t v, int n) {
      for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'Q', 'G', 'L', 'C'});
    put(1, 4);
    put(driver_, 8);
    put(entries_.size(), 4);
    for (const auto& [key, e] : entries_) {
      put(key, 8);
      put(e.format, 4);
      put(e.bytes.size(), 4);
      out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
  }

  // False (and nothing kept) when the data is unusable.
  bool load(const std::vector<std::uint8_t>& d) {
    std::size_t at = 0;
    auto get = [&](int n, std::uint64_t* v) {
      if (d.size() - at < static_cast<std::size_t>(n)) return false;
      *v = 0;
      for (int i = 0; i < n; ++i) *v |= std::uint64_t{d[at + i]} << (8 * i);
      at += static_cast<std::size_t>(n);
      return true;
    };
    std::uint64_t magic, version, driver, count;
    if (!get(4, &magic) || magic != 0x434C4751 || !get(4, &version) || version != 1 || !get(8, &driver) ||
        driver != driver_ || !get(4, &count))
      return false;
    std::map<std::uint64_t, Entry> loaded;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t key, format, size;
      if (!get(8, &key) || !get(4, &format) || !get(4, &size) || d.size() - at < size) return false;
      loaded[key] = Entry{static_cast<GLenum>(format),
                          std::vector<std::uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(at),
                                                    d.begin() + static_cast<std::ptrdiff_t>(at + size))};
      at += size;
    }
    if (at != d.size()) return false;
    std::lock_guard lock(mutex_);
    entries_ = std::move(loaded);
    return true;
  }

  std::optional<Entry> find(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void store(std::uint64_t key, Entry e) {
    std::lock_guard lock(mutex_);
    entries_[key] = std::move(e);
  }

 private:
  std::uint64_t driver_;
  std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;
};

class GlPipeline final : public RenderPipeline {
 public:
  GlPipeline(RenderPipelineDesc d, Ctx c) : RenderPipeline(std::move(d)), ctx(std::move(c)) {}
  ~GlPipeline() override {
    ctx->post([p = program, v = vao](Gl& gl) {
      if (p) gl.DeleteProgram(p);
      if (v) gl.DeleteVertexArrays(1, &v);
    });
  }
  Ctx ctx;
  GLuint program = 0, vao = 0;
  // Texture unit i: the combined sampler units[i] of the shaders.
  std::vector<wgsl::CombinedSampler> units;
};

// Binds the translation's blocks and combined samplers by name (after each
// link and each binary load: neither keeps the bindings).
void bind_by_name(Gl& gl, GLuint program, const GlLayout& layout, const std::vector<wgsl::GlslShader>& stages,
                  const std::vector<wgsl::CombinedSampler>& units) {
  for (const auto& st : stages) {
    for (const auto& b : st.bindings) {
      const Slot* s = layout.find(b.group, b.binding);
      if (!s || b.block.empty()) continue;
      if (b.kind == wgsl::BindingKind::uniform_buffer) {
        GLuint i = gl.GetUniformBlockIndex(program, b.block.c_str());
        if (i != GL_INVALID_INDEX) gl.UniformBlockBinding(program, i, s->point);
      } else {
        GLuint i = gl.GetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, b.block.c_str());
        if (i != GL_INVALID_INDEX) gl.ShaderStorageBlockBinding(program, i, s->point);
      }
    }
    if (!st.push_constant_block.empty()) {
      GLuint i = gl.GetUniformBlockIndex(program, st.push_constant_block.c_str());
      if (i != GL_INVALID_INDEX) gl.UniformBlockBinding(program, i, layout.push_point);
    }
  }
  for (std::size_t u = 0; u < units.size(); ++u) {
    GLint loc = gl.GetUniformLocation(program, units[u].name.c_str());
    if (loc >= 0) gl.ProgramUniform1i(program, loc, static_cast<GLint>(u));
  }
}

GLenum gl_compare(CompareFunction f) {
  static constexpr GLenum c[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return c[static_cast<int>(f)];
}
GLenum gl_factor(BlendFactor f) {
  static constexpr GLenum c[] = {GL_ZERO,           GL_ONE,
                                 GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR,
                                 GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
                                 GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR};
  return c[static_cast<int>(f)];
}
GLenum gl_op(BlendOperation o) {
  static constexpr GLenum c[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return c[static_cast<int>(o)];
}
GLenum gl_address(AddressMode m) {
  return m == AddressMode::repeat ? GL_REPEAT : m == AddressMode::mirror_repeat ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE;
}

class GlDevice final : public Device {
 public:
  GlDevice(AdapterInfo info, Limits limits, Ctx c) : Device(std::move(info), limits), ctx(std::move(c)) {
    ctx->run([&](Gl& gl) {
      gl.CreateBuffers(1, &push_buffer_);
      gl.NamedBufferStorage(push_buffer_, 64, nullptr, GL_DYNAMIC_STORAGE_BIT);
    });
  }
  ~GlDevice() override {
    ctx->post([b = push_buffer_](Gl& gl) { gl.DeleteBuffers(1, &b); });
  }
  Ctx ctx;

 private:
  void report(const std::vector<GpuError>& errors) {
    for (const auto& e : errors) raise(e.kind, e.message);
  }

  std::shared_ptr<Buffer> do_create_buffer(const BufferDesc& d) override {
    auto b = std::make_shared<GlBuffer>(ctx, d.size, d.usage);
    if (d.usage & buffer_usage::map_read) {
      b->host.resize(d.size);
      return b;
    }
    auto errors = ctx->run([&](Gl& gl) {
      gl.CreateBuffers(1, &b->name);
      gl.NamedBufferStorage(b->name, static_cast<GLsizeiptr>(std::max<std::uint64_t>(d.size, 4)), nullptr,
                            GL_DYNAMIC_STORAGE_BIT);
    });
    report(errors);
    return errors.empty() ? b : nullptr;
  }

  std::shared_ptr<Texture> do_create_texture(const TextureDesc& d) override {
    std::uint32_t offered = d.usage & texture_usage::render_attachment ? ctx->sample_mask : 1;
    if (!(offered & d.sample_count)) {
      raise(ErrorKind::validation, fmt::format("texture \"{}\": {} samples not offered for {}", d.label, d.sample_count,
                                               format_name(d.format)));
      return nullptr;
    }
    auto t = std::make_shared<GlTexture>(d, ctx);
    auto f = gl_format(d.format);
    auto errors = ctx->run([&](Gl& gl) {
      if (d.sample_count > 1) {
        gl.CreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &t->name);
        gl.TextureStorage2DMultisample(t->name, static_cast<GLsizei>(d.sample_count), f.internal,
                                       static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height), GL_TRUE);
      } else {
        gl.CreateTextures(GL_TEXTURE_2D, 1, &t->name);
        gl.TextureStorage2D(t->name, static_cast<GLsizei>(d.mip_level_count), f.internal, static_cast<GLsizei>(d.width),
                            static_cast<GLsizei>(d.height));
      }
      for (std::uint32_t l = 0; l < d.mip_level_count; ++l) {
        float zero[4] = {0, 0, 0, 0};
        gl.ClearTexImage(t->name, static_cast<GLint>(l), f.format, f.type, zero);
      }
    });
    report(errors);
    return errors.empty() ? t : nullptr;
  }

  std::shared_ptr<Sampler> do_create_sampler(const SamplerDesc& d) override {
    auto s = std::make_shared<GlSampler>(ctx);
    ctx->run([&](Gl& gl) {
      gl.CreateSamplers(1, &s->name);
      gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(d.address_u)));
      gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(d.address_v)));
      gl.SamplerParameteri(s->name, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(d.address_w)));
      gl.SamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, d.mag_filter == FilterMode::linear ? GL_LINEAR : GL_NEAREST);
      GLint min = d.min_filter == FilterMode::linear
                      ? (d.mipmap_filter == FilterMode::linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                      : (d.mipmap_filter == FilterMode::linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
      gl.SamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, min);
      gl.SamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
      gl.SamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
    });
    return s;
  }

  std::shared_ptr<BindGroupLayout> do_create_bind_group_layout(const BindGroupLayoutDesc& d) override {
    return std::make_shared<GlBgl>(d);
  }
  std::shared_ptr<PipelineLayout> do_create_pipeline_layout(const PipelineLayoutDesc& d) override {
    return std::make_shared<GlLayout>(d);
  }
  std::shared_ptr<BindGroup> do_create_bind_group(const BindGroupDesc& d) override {
    return std::make_shared<GlBindGroup>(d);
  }
  std::shared_ptr<PipelineCache> do_create_pipeline_cache(const PipelineCacheDesc& d) override {
    auto c = std::make_shared<GlCache>(quorl::fnv::fold64(quorl::fnv::offset64, ctx->renderer + "\n" + ctx->version));
    if (!d.data.empty() && !c->load(d.data) && !d.fallback) {
      raise(ErrorKind::validation, fmt::format("pipeline cache \"{}\": the data is not usable", d.label));
      return nullptr;
    }
    return c;
  }

  std::shared_ptr<RenderPipeline> do_create_render_pipeline(const RenderPipelineDesc& d) override {
    const auto& layout = static_cast<const GlLayout&>(*d.layout);
    std::vector<wgsl::GlslShader> stages;
    auto vs = entry_point_glsl(*d.vertex.module, d.vertex.entry_point, wgsl::Stage::vertex, wgsl::Target::opengl);
    if (!vs) {
      raise(ErrorKind::validation, fmt::format("pipeline \"{}\": {}", d.label, vs.error()));
      return nullptr;
    }
    stages.push_back(std::move(*vs));
    std::string fs_text = "#version 450\nvoid main() {}\n";
    if (d.fragment) {
      auto fs =
          entry_point_glsl(*d.fragment->module, d.fragment->entry_point, wgsl::Stage::fragment, wgsl::Target::opengl);
      if (!fs) {
        raise(ErrorKind::validation, fmt::format("pipeline \"{}\": {}", d.label, fs.error()));
        return nullptr;
      }
      fs_text = fs->text;
      stages.push_back(std::move(*fs));
    }
    const std::string& vs_text = stages[0].text;
    auto p = std::make_shared<GlPipeline>(d, ctx);
    // One texture unit per combined sampler name; both stages name a shared one alike.
    for (const auto& st : stages)
      for (const auto& c : st.combined)
        if (std::none_of(p->units.begin(), p->units.end(), [&](const auto& u) { return u.name == c.name; }))
          p->units.push_back(c);
    std::string failure;
    auto* cache = static_cast<GlCache*>(d.cache.get());
    std::uint64_t key = quorl::fnv::fold64(quorl::fnv::fold64(quorl::fnv::offset64, vs_text), fs_text);
    std::optional<GlCache::Entry> cached = cache ? cache->find(key) : std::nullopt;
    auto errors = ctx->run([&](Gl& gl) {
      if (cached) {
        // A binary the driver no longer takes is compiled again.
        p->program = gl.CreateProgram();
        gl.ProgramBinary(p->program, cached->format, cached->bytes.data(), static_cast<GLsizei>(cached->bytes.size()));
        GLint ok = 0;
        gl.GetProgramiv(p->program, GL_LINK_STATUS, &ok);
        if (!ok) {
          gl.DeleteProgram(p->program);
          p->program = 0;
        }
        while (gl.GetError() != GL_NO_ERROR) {
        }
      }
      auto compile = [&](GLenum kind, const std::string& text) -> GLuint {
        GLuint s = gl.CreateShader(kind);
        const char* src = text.c_str();
        gl.ShaderSource(s, 1, &src, nullptr);
        gl.CompileShader(s);
        GLint ok = 0;
        gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
          char log[4096] = {};
          gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
          failure = fmt::format("GLSL: {}", log);
          gl.DeleteShader(s);
          return 0;
        }
        return s;
      };
      if (!p->program) {
        GLuint v = compile(GL_VERTEX_SHADER, vs_text);
        GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs_text) : 0;
        if (!v || !f) {
          if (v) gl.DeleteShader(v);
          return;
        }
        p->program = gl.CreateProgram();
        if (cache) gl.ProgramParameteri(p->program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
        gl.AttachShader(p->program, v);
        gl.AttachShader(p->program, f);
        gl.LinkProgram(p->program);
        gl.DeleteShader(v);
        gl.DeleteShader(f);
        GLint ok = 0;
        gl.GetProgramiv(p->program, GL_LINK_STATUS, &ok);
        if (!ok) {
          char log[4096] = {};
          gl.GetProgramInfoLog(p->program, sizeof log, nullptr, log);
          failure = fmt::format("GLSL link: {}", log);
          return;
        }
        GLint length = 0;
        if (cache) gl.GetProgramiv(p->program, GL_PROGRAM_BINARY_LENGTH, &length);
        if (length > 0) {
          GlCache::Entry e{0, std::vector<std::uint8_t>(static_cast<std::size_t>(length))};
          GLsizei got = 0;
          gl.GetProgramBinary(p->program, length, &got, &e.format, e.bytes.data());
          e.bytes.resize(static_cast<std::size_t>(got));
          if (got > 0) cache->store(key, std::move(e));
        }
      }
      bind_by_name(gl, p->program, layout, stages, p->units);
      gl.CreateVertexArrays(1, &p->vao);
      for (std::size_t i = 0; i < d.buffers.size(); ++i) {
        const auto& b = d.buffers[i];
        auto slot = static_cast<GLuint>(i);
        gl.VertexArrayBindingDivisor(p->vao, slot, b.step_mode == StepMode::instance ? 1 : 0);
        for (const auto& a : b.attributes) {
          gl.EnableVertexArrayAttrib(p->vao, a.location);
          gl.VertexArrayAttribBinding(p->vao, a.location, slot);
          switch (a.format) {
            case VertexFormat::float32:
            case VertexFormat::float32x2:
            case VertexFormat::float32x3:
            case VertexFormat::float32x4:
              gl.VertexArrayAttribFormat(p->vao, a.location, static_cast<GLint>(vertex_format_size(a.format) / 4),
                                         GL_FLOAT, GL_FALSE, a.offset);
              break;
            case VertexFormat::unorm8x4:
              gl.VertexArrayAttribFormat(p->vao, a.location, 4, GL_UNSIGNED_BYTE, GL_TRUE, a.offset);
              break;
            case VertexFormat::uint8x4:
              gl.VertexArrayAttribIFormat(p->vao, a.location, 4, GL_UNSIGNED_BYTE, a.offset);
              break;
            case VertexFormat::snorm16x2:
              gl.VertexArrayAttribFormat(p->vao, a.location, 2, GL_SHORT, GL_TRUE, a.offset);
              break;
            case VertexFormat::uint32:
              gl.VertexArrayAttribIFormat(p->vao, a.location, 1, GL_UNSIGNED_INT, a.offset);
              break;
          }
        }
      }
    });
    if (!failure.empty()) {
      // The driver's own messages repeat the log.
      raise(ErrorKind::validation, fmt::format("pipeline \"{}\": {}", d.label, failure));
      return nullptr;
    }
    report(errors);
    return errors.empty() ? p : nullptr;
  }

  void do_write_buffer(Buffer& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    auto& gb = static_cast<GlBuffer&>(b);
    if (!gb.name) {
      std::memcpy(gb.host.data() + offset, bytes.data(), bytes.size());
      return;
    }
    report(ctx->run([&](Gl& gl) {
      gl.NamedBufferSubData(gb.name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()),
                            bytes.data());
    }));
  }

  void do_write_texture(const TexelCopyTexture& dst, std::span<const std::uint8_t> bytes,
                        const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height) override {
    auto* t = static_cast<GlTexture*>(dst.texture.get());
    auto f = gl_format(t->desc().format);
    report(ctx->run([&](Gl& gl) {
      gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
      gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(layout.bytes_per_row / 4));
      gl.TextureSubImage2D(t->name, static_cast<GLint>(dst.mip_level), static_cast<GLint>(dst.x),
                           static_cast<GLint>(dst.y), static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                           f.format, f.type, bytes.data() + layout.offset);
      gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }));
  }

  struct Replay {
    GlPipeline* pipeline = nullptr;
    std::array<const detail::SetBindGroup*, 4> groups{};
    std::array<std::pair<GlBuffer*, std::uint64_t>, 8> vertex{};
    GlBuffer* index = nullptr;
    IndexFormat index_format = IndexFormat::uint16;
    std::uint64_t index_offset = 0;
    std::array<std::uint8_t, 64> push{};
    bool push_dirty = true;
    GLuint fbo = 0;
  };

  void apply_pipeline(Gl& gl, GlPipeline& p) {
    const auto& d = p.desc();
    gl.UseProgram(p.program);
    gl.BindVertexArray(p.vao);
    if (d.cull_mode == CullMode::none) {
      gl.Disable(GL_CULL_FACE);
    } else {
      gl.Enable(GL_CULL_FACE);
      gl.CullFace(d.cull_mode == CullMode::front ? GL_FRONT : GL_BACK);
    }
    // Upper-left clip control also turns the winding test, so this is the winding with y up.
    gl.FrontFace(d.front_face == FrontFace::ccw ? GL_CCW : GL_CW);
    if (d.depth_stencil) {
      const auto& ds = *d.depth_stencil;
      gl.Enable(GL_DEPTH_TEST);
      gl.DepthFunc(gl_compare(ds.depth_compare));
      gl.DepthMask(ds.depth_write_enabled ? GL_TRUE : GL_FALSE);
      if (ds.depth_bias != 0 || ds.depth_bias_slope_scale != 0) {
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        if (gl.PolygonOffsetClamp) {
          gl.PolygonOffsetClamp(ds.depth_bias_slope_scale, static_cast<float>(ds.depth_bias), ds.depth_bias_clamp);
        } else {
          gl.PolygonOffset(ds.depth_bias_slope_scale, static_cast<float>(ds.depth_bias));
        }
      } else {
        gl.Disable(GL_POLYGON_OFFSET_FILL);
      }
    } else {
      gl.Disable(GL_DEPTH_TEST);
      gl.DepthMask(GL_FALSE);
      gl.Disable(GL_POLYGON_OFFSET_FILL);
    }
    for (std::size_t i = 0; i < d.targets.size(); ++i) {
      const auto& t = d.targets[i];
      auto k = static_cast<GLuint>(i);
      if (t.blend) {
        gl.Enablei(GL_BLEND, k);
        gl.BlendFuncSeparatei(k, gl_factor(t.blend->color.src_factor), gl_factor(t.blend->color.dst_factor),
                              gl_factor(t.blend->alpha.src_factor), gl_factor(t.blend->alpha.dst_factor));
        gl.BlendEquationSeparatei(k, gl_op(t.blend->color.operation), gl_op(t.blend->alpha.operation));
      } else {
        gl.Disablei(GL_BLEND, k);
      }
      auto on = [&](std::uint32_t bit) -> GLboolean { return (t.write_mask & bit) ? GL_TRUE : GL_FALSE; };
      gl.ColorMaski(k, on(color_write::red), on(color_write::green), on(color_write::blue), on(color_write::alpha));
    }
  }

  void flush(Gl& gl, Replay& r) {
    auto& p = *r.pipeline;
    const auto& layout = static_cast<const GlLayout&>(*p.desc().layout);
    for (std::uint32_t g = 0; g < p.desc().layout->desc().bind_group_layouts.size(); ++g) {
      const auto* sg = r.groups[g];
      if (!sg) continue;
      // Dynamic offsets follow the entries in binding order.
      auto entries = sg->group->desc().entries;
      std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.binding < b.binding; });
      std::uint32_t dyn = 0;
      for (const auto& e : entries) {
        const Slot* s = layout.find(g, e.binding);
        if (!s) continue;
        switch (s->type) {
          case BindingType::uniform_buffer:
          case BindingType::storage_buffer: {
            std::uint64_t off = e.offset + (s->dynamic ? sg->offsets[dyn++] : 0);
            std::uint64_t size = e.size ? e.size : e.buffer->size() - e.offset;
            gl.BindBufferRange(s->type == BindingType::uniform_buffer ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER,
                               s->point, static_cast<GlBuffer*>(e.buffer.get())->name, static_cast<GLintptr>(off),
                               static_cast<GLsizeiptr>(size));
            break;
          }
          case BindingType::texture:
          case BindingType::sampler: break;
        }
      }
    }
    // Each unit gets the texture and sampler its combined sampler joins.
    auto entry = [&](std::uint32_t g, std::uint32_t b) -> const BindGroupEntry* {
      if (g >= r.groups.size() || !r.groups[g]) return nullptr;
      for (const auto& e : r.groups[g]->group->desc().entries)
        if (e.binding == b) return &e;
      return nullptr;
    };
    for (std::size_t u = 0; u < p.units.size(); ++u) {
      const auto& c = p.units[u];
      const auto* t = entry(c.texture_group, c.texture_binding);
      if (t && t->view) gl.BindTextureUnit(static_cast<GLuint>(u), static_cast<GlView*>(t->view.get())->name);
      const auto* sm = c.has_sampler ? entry(c.sampler_group, c.sampler_binding) : nullptr;
      gl.BindSampler(static_cast<GLuint>(u), sm && sm->sampler ? static_cast<GlSampler*>(sm->sampler.get())->name : 0);
    }
    if (r.push_dirty) {
      gl.NamedBufferSubData(push_buffer_, 0, 64, r.push.data());
      r.push_dirty = false;
    }
    gl.BindBufferRange(GL_UNIFORM_BUFFER, layout.push_point, push_buffer_, 0, 64);
    for (std::size_t i = 0; i < p.desc().buffers.size(); ++i) {
      auto [b, off] = r.vertex[i];
      if (b)
        gl.VertexArrayVertexBuffer(p.vao, static_cast<GLuint>(i), b->name, static_cast<GLintptr>(off),
                                   static_cast<GLsizei>(p.desc().buffers[i].stride));
    }
    gl.VertexArrayElementBuffer(p.vao, r.index ? r.index->name : 0);
  }

  static GLenum topology(PrimitiveTopology t) {
    switch (t) {
      case PrimitiveTopology::point_list: return GL_POINTS;
      case PrimitiveTopology::line_list: return GL_LINES;
      case PrimitiveTopology::triangle_list: return GL_TRIANGLES;
      case PrimitiveTopology::triangle_strip: return GL_TRIANGLE_STRIP;
    }
    return GL_TRIANGLES;
  }

  void replay(Gl& gl, const detail::CommandList& list) {
    Replay r;
    const detail::BeginPass* pass = nullptr;
    for (const auto& c : list.commands) {
      if (auto* bp = std::get_if<detail::BeginPass>(&c)) {
        pass = bp;
        r = Replay{};
        gl.CreateFramebuffers(1, &r.fbo);
        std::vector<GLenum> draw;
        for (std::size_t i = 0; i < bp->desc.color_attachments.size(); ++i) {
          const auto& a = bp->desc.color_attachments[i];
          auto* t = static_cast<GlTexture*>(a.view->texture().get());
          gl.NamedFramebufferTexture(r.fbo, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), t->name,
                                     static_cast<GLint>(a.view->base_mip()));
          draw.push_back(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
        }
        if (const auto& da = bp->desc.depth_attachment) {
          auto* t = static_cast<GlTexture*>(da->view->texture().get());
          gl.NamedFramebufferTexture(r.fbo, GL_DEPTH_ATTACHMENT, t->name, static_cast<GLint>(da->view->base_mip()));
        }
        gl.NamedFramebufferDrawBuffers(r.fbo, static_cast<GLsizei>(draw.size()), draw.data());
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fbo);
        gl.Disable(GL_SCISSOR_TEST);
        for (std::size_t i = 0; i < bp->desc.color_attachments.size(); ++i) {
          const auto& a = bp->desc.color_attachments[i];
          if (a.load != LoadOp::clear) continue;
          gl.ColorMaski(static_cast<GLuint>(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          float v[4] = {static_cast<float>(a.clear_value.r), static_cast<float>(a.clear_value.g),
                        static_cast<float>(a.clear_value.b), static_cast<float>(a.clear_value.a)};
          gl.ClearNamedFramebufferfv(r.fbo, GL_COLOR, static_cast<GLint>(i), v);
        }
        if (bp->desc.depth_attachment && bp->desc.depth_attachment->load == LoadOp::clear) {
          gl.DepthMask(GL_TRUE);
          gl.ClearNamedFramebufferfv(r.fbo, GL_DEPTH, 0, &bp->desc.depth_attachment->clear_value);
        }
        gl.Enable(GL_SCISSOR_TEST);
        gl.ViewportIndexedf(0, 0, 0, static_cast<float>(bp->width), static_cast<float>(bp->height));
        gl.DepthRangeIndexed(0, 0.0, 1.0);
        gl.Scissor(0, 0, static_cast<GLsizei>(bp->width), static_cast<GLsizei>(bp->height));
        gl.BlendColor(0, 0, 0, 0);
      } else if (std::get_if<detail::EndPass>(&c)) {
        gl.Disable(GL_SCISSOR_TEST);
        for (std::size_t i = 0; i < pass->desc.color_attachments.size(); ++i) {
          const auto& a = pass->desc.color_attachments[i];
          if (!a.resolve_target) continue;
          GLuint src = 0, dst = 0;
          gl.CreateFramebuffers(1, &src);
          gl.CreateFramebuffers(1, &dst);
          gl.NamedFramebufferTexture(src, GL_COLOR_ATTACHMENT0, static_cast<GlTexture*>(a.view->texture().get())->name,
                                     0);
          gl.NamedFramebufferTexture(dst, GL_COLOR_ATTACHMENT0,
                                     static_cast<GlTexture*>(a.resolve_target->texture().get())->name,
                                     static_cast<GLint>(a.resolve_target->base_mip()));
          gl.NamedFramebufferReadBuffer(src, GL_COLOR_ATTACHMENT0);
          GLenum db = GL_COLOR_ATTACHMENT0;
          gl.NamedFramebufferDrawBuffers(dst, 1, &db);
          gl.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
          auto w = static_cast<GLint>(pass->width), h = static_cast<GLint>(pass->height);
          gl.BlitNamedFramebuffer(src, dst, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
          gl.DeleteFramebuffers(1, &src);
          gl.DeleteFramebuffers(1, &dst);
        }
        gl.Enable(GL_SCISSOR_TEST);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &r.fbo);
        r.fbo = 0;
      } else if (auto* sp = std::get_if<detail::SetPipeline>(&c)) {
        r.pipeline = static_cast<GlPipeline*>(sp->pipeline);
        apply_pipeline(gl, *r.pipeline);
      } else if (auto* sg = std::get_if<detail::SetBindGroup>(&c)) {
        r.groups[sg->index] = sg;
      } else if (auto* sv = std::get_if<detail::SetVertexBuffer>(&c)) {
        r.vertex[sv->slot] = {static_cast<GlBuffer*>(sv->buffer), sv->offset};
      } else if (auto* si = std::get_if<detail::SetIndexBuffer>(&c)) {
        r.index = static_cast<GlBuffer*>(si->buffer);
        r.index_format = si->format;
        r.index_offset = si->offset;
      } else if (auto* v = std::get_if<detail::SetViewport>(&c)) {
        gl.ViewportIndexedf(0, v->x, v->y, v->w, v->h);
        gl.DepthRangeIndexed(0, v->min_depth, v->max_depth);
      } else if (auto* s = std::get_if<detail::SetScissor>(&c)) {
        gl.Scissor(static_cast<GLint>(s->x), static_cast<GLint>(s->y), static_cast<GLsizei>(s->w),
                   static_cast<GLsizei>(s->h));
      } else if (auto* bc = std::get_if<detail::SetBlendConstant>(&c)) {
        gl.BlendColor(static_cast<float>(bc->color.r), static_cast<float>(bc->color.g), static_cast<float>(bc->color.b),
                      static_cast<float>(bc->color.a));
      } else if (auto* pc = std::get_if<detail::PushConstants>(&c)) {
        std::memcpy(r.push.data() + pc->offset, pc->bytes.data() + pc->offset, pc->size);
        r.push_dirty = true;
      } else if (auto* dr = std::get_if<detail::Draw>(&c)) {
        flush(gl, r);
        gl.DrawArraysInstancedBaseInstance(topology(r.pipeline->desc().topology), static_cast<GLint>(dr->first_vertex),
                                           static_cast<GLsizei>(dr->vertex_count),
                                           static_cast<GLsizei>(dr->instance_count), dr->first_instance);
      } else if (auto* di = std::get_if<detail::DrawIndexed>(&c)) {
        flush(gl, r);
        std::uint64_t size = r.index_format == IndexFormat::uint16 ? 2 : 4;
        gl.DrawElementsInstancedBaseVertexBaseInstance(
            topology(r.pipeline->desc().topology), static_cast<GLsizei>(di->index_count),
            r.index_format == IndexFormat::uint16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r.index_offset + di->first_index * size)),
            static_cast<GLsizei>(di->instance_count), di->base_vertex, di->first_instance);
      } else if (auto* ct = std::get_if<detail::CopyTextureToBuffer>(&c)) {
        auto* t = static_cast<GlTexture*>(ct->src.texture.get());
        auto* b = static_cast<GlBuffer*>(ct->dst);
        auto f = gl_format(t->desc().format);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(ct->layout.bytes_per_row / 4));
        std::uint64_t avail = b->size() - ct->layout.offset;
        if (b->name) {
          gl.BindBuffer(GL_PIXEL_PACK_BUFFER, b->name);
          gl.GetTextureSubImage(t->name, static_cast<GLint>(ct->src.mip_level), static_cast<GLint>(ct->src.x),
                                static_cast<GLint>(ct->src.y), 0, static_cast<GLsizei>(ct->width),
                                static_cast<GLsizei>(ct->height), 1, f.format, f.type, static_cast<GLsizei>(avail),
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(ct->layout.offset)));
          gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        } else {
          gl.GetTextureSubImage(t->name, static_cast<GLint>(ct->src.mip_level), static_cast<GLint>(ct->src.x),
                                static_cast<GLint>(ct->src.y), 0, static_cast<GLsizei>(ct->width),
                                static_cast<GLsizei>(ct->height), 1, f.format, f.type, static_cast<GLsizei>(avail),
                                b->host.data() + ct->layout.offset);
        }
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
      } else if (auto* cbb = std::get_if<detail::CopyBufferToBuffer>(&c)) {
        auto* s = static_cast<GlBuffer*>(cbb->src);
        auto* d = static_cast<GlBuffer*>(cbb->dst);
        if (d->name) {
          gl.CopyNamedBufferSubData(s->name, d->name, static_cast<GLintptr>(cbb->src_offset),
                                    static_cast<GLintptr>(cbb->dst_offset), static_cast<GLsizeiptr>(cbb->size));
        } else {
          gl.GetNamedBufferSubData(s->name, static_cast<GLintptr>(cbb->src_offset), static_cast<GLsizeiptr>(cbb->size),
                                   d->host.data() + cbb->dst_offset);
        }
      }
    }
  }

  void do_submit(std::span<const std::shared_ptr<CommandBuffer>> buffers) override {
    report(ctx->run([&](Gl& gl) {
      for (const auto& b : buffers) replay(gl, *b->list());
    }));
  }

  bool do_wait_idle() override {
    report(ctx->run([](Gl& gl) { gl.Finish(); }));
    return true;
  }

  void do_destroy() override {}

  GLuint push_buffer_ = 0;
};

// A window surface: frames are drawn into a texture of the layer and blitted
// into the window's back buffer at present (flipped: the window's rows run
// upward).
class GlSurface final : public Surface {
 public:
  GlSurface(Ctx c, unsigned long window) : ctx_(std::move(c)), window_(window) {}
  ~GlSurface() override {
    ctx_->run([&](Gl&) {
      if (surface_ != EGL_NO_SURFACE) eglDestroySurface(ctx_->display(), surface_);
    });
  }
  quorl::Result<void> open() {
    std::string why;
    ctx_->run([&](Gl&) {
      const EGLint attribs[] = {EGL_SURFACE_TYPE,
                                EGL_WINDOW_BIT,
                                EGL_RENDERABLE_TYPE,
                                EGL_OPENGL_BIT,
                                EGL_RED_SIZE,
                                8,
                                EGL_GREEN_SIZE,
                                8,
                                EGL_BLUE_SIZE,
                                8,
                                EGL_NONE};
      EGLConfig config = nullptr;
      EGLint n = 0;
      if (!eglChooseConfig(ctx_->display(), attribs, &config, 1, &n) || n < 1) {
        why = "no EGL configuration for windows";
        return;
      }
      surface_ = eglCreateWindowSurface(ctx_->display(), config, static_cast<EGLNativeWindowType>(window_), nullptr);
      if (surface_ == EGL_NO_SURFACE) why = fmt::format("eglCreateWindowSurface failed ({:#x})", eglGetError());
    });
    if (!why.empty()) return quorl::err(why);
    return {};
  }
  SurfaceCapabilities capabilities(const Adapter&) override {
    return {{TextureFormat::bgra8unorm, TextureFormat::rgba8unorm}, {PresentMode::fifo, PresentMode::immediate}};
  }
  void configure(const std::shared_ptr<Device>& device, const SurfaceConfiguration& c) override {
    detail::CallScope scope(device.get());
    if ((c.present_mode != PresentMode::fifo && c.present_mode != PresentMode::immediate) || is_depth(c.format) ||
        c.width == 0 || c.height == 0) {
      device->raise(ErrorKind::validation, fmt::format("configure: present mode {} or format {} not offered",
                                                       present_mode_name(c.present_mode), format_name(c.format)));
      return;
    }
    device_ = device;
    config_ = c;
    texture_ = device->create_texture(TextureDesc{"surface", c.width, c.height, 1, 1, c.format,
                                                  texture_usage::render_attachment | texture_usage::copy_src |
                                                      texture_usage::copy_dst | texture_usage::texture_binding});
  }
  SurfaceTexture current_texture() override {
    if (!device_ || !texture_) return {nullptr, SurfaceStatus::lost};
    std::uint32_t w = 0, h = 0;
    if (!x11_window_size(ctx_->x11(), window_, &w, &h)) return {nullptr, SurfaceStatus::lost};
    if (w != config_.width || h != config_.height) return {nullptr, SurfaceStatus::outdated};
    taken_ = true;
    return {texture_, SurfaceStatus::good};
  }
  void present() override {
    if (!device_) return;
    detail::CallScope scope(device_.get());
    if (!taken_) {
      device_->raise(ErrorKind::validation, "present: no surface texture was taken");
      return;
    }
    taken_ = false;
    GLuint tex = static_cast<GlTexture*>(texture_.get())->name;
    auto w = static_cast<GLint>(config_.width), h = static_cast<GLint>(config_.height);
    EGLint interval = config_.present_mode == PresentMode::immediate ? 0 : 1;
    auto errors = ctx_->run([&](Gl& gl) {
      EGLDisplay d = ctx_->display();
      if (!eglMakeCurrent(d, surface_, surface_, ctx_->context())) {
        if (t_job_errors) t_job_errors->push_back(GpuError{ErrorKind::internal, "present: eglMakeCurrent failed"});
        return;
      }
      eglSwapInterval(d, interval);
      // A context first made current without a surface draws to no buffer of the window.
      gl.NamedFramebufferDrawBuffer(0, GL_BACK);
      GLuint src = 0;
      gl.CreateFramebuffers(1, &src);
      gl.NamedFramebufferTexture(src, GL_COLOR_ATTACHMENT0, tex, 0);
      gl.NamedFramebufferReadBuffer(src, GL_COLOR_ATTACHMENT0);
      gl.Disable(GL_SCISSOR_TEST);
      gl.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.BlitNamedFramebuffer(src, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      gl.Enable(GL_SCISSOR_TEST);
      gl.DeleteFramebuffers(1, &src);
      eglSwapBuffers(d, surface_);
      eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_->context());
    });
    for (const auto& e : errors) device_->raise(e.kind, e.message);
  }

 private:
  Ctx ctx_;
  unsigned long window_;
  EGLSurface surface_ = EGL_NO_SURFACE;
  std::shared_ptr<Device> device_;
  std::shared_ptr<Texture> texture_;
  SurfaceConfiguration config_;
  bool taken_ = false;
};

class GlAdapter final : public Adapter {
 public:
  explicit GlAdapter(Ctx c) : ctx_(std::move(c)) {
    info_.name = ctx_->renderer;
    info_.backend = Backend::gl;
    info_.driver = ctx_->version;
    features_.push_constants = true;  // a std140 uniform block
    features_.pipeline_cache = true;  // program binaries
    // GL names no device: the renderer text stands for it.
    info_.device_id = static_cast<std::uint32_t>(quorl::fnv::fold64(quorl::fnv::offset64, ctx_->renderer));
    limits_.max_push_constant_size = 64;
    ctx_->run([&](Gl& gl) {
      GLint v = 0;
      gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
      limits_.max_texture_dimension_2d = static_cast<std::uint32_t>(v);
    });
  }
  std::uint32_t sample_counts(TextureFormat) const override { return ctx_->sample_mask; }
  quorl::Result<std::shared_ptr<Device>> request_device(const DeviceDesc& d) override {
    if (d.max_push_constant_size > 64) return quorl::err("push constants above 64 bytes");
    Limits lim = limits_;
    lim.max_push_constant_size = d.max_push_constant_size;
    return std::shared_ptr<Device>(std::make_shared<GlDevice>(info_, lim, ctx_));
  }

 private:
  Ctx ctx_;
};

class GlInstance final : public Instance {
 public:
  explicit GlInstance(Ctx c) : ctx_(std::move(c)) { backend_ = Backend::gl; }
  quorl::Result<std::shared_ptr<Adapter>> request_adapter(const Surface*) override {
    return std::shared_ptr<Adapter>(std::make_shared<GlAdapter>(ctx_));
  }
  quorl::Result<std::shared_ptr<Surface>> create_surface(const SurfaceSource& source) override {
    if (!ctx_->x11() || ctx_->x11() != source.x11_display)
      return quorl::err("the GL instance was not opened on the window's display");
    auto s = std::make_shared<GlSurface>(ctx_, source.x11_window);
    auto r = s->open();
    if (!r) return std::move(r).take_error();
    return std::shared_ptr<Surface>(s);
  }

 private:
  Ctx ctx_;
};

}  // namespace

quorl::Result<std::shared_ptr<Instance>> create_gl_instance(bool validation, void* x11_display) {
  auto ctx = std::make_shared<GlThread>();
  auto r = ctx->start(validation, x11_display);
  if (!r) return std::move(r).take_error();
  return std::shared_ptr<Instance>(std::make_shared<GlInstance>(ctx));
}

}  // namespace quorl_gpu

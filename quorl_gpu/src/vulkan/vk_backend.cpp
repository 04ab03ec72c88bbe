// The Vulkan 1.1 backend. Every image stays in the general layout and every
// recorded command is separated from the next by a full barrier: simple and
// always correct, and the drivers this runs on gain little from finer ones.
// Passes never carry resolve attachments (a resolve is a command after the
// pass), so a pipeline's render pass is compatible with every pass of its
// formats and sample count.
#include <fmt/format.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "quorl_gpu/src/backends.hpp"
#include "quorl_gpu/src/commands.hpp"
#include "quorl_gpu/src/gpu.hpp"
#include "quorl_gpu/src/shader_source.hpp"
#include "quorl_gpu/src/wgsl/spirv.hpp"

namespace quorl_gpu {
namespace {

std::string vk_text(VkResult r) {
  switch (r) {
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "Out of Memory";
    case VK_ERROR_DEVICE_LOST: return "device lost";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "no Vulkan driver";
    default: return fmt::format("Vulkan error {}", static_cast<int>(r));
  }
}
ErrorKind vk_kind(VkResult r) {
  return r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY ? ErrorKind::out_of_memory
                                                                                : ErrorKind::internal;
}

// Validation messages reach the device the calling thread works through.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  if (!(severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)))
    return VK_FALSE;
  std::string text = data && data->pMessage ? data->pMessage : "validation message";
  if (Device* d = detail::current_device()) {
    d->raise(ErrorKind::validation, text);
  } else {
    detail::count_stray_message();
    std::fputs(fmt::format("gpu: validation: {}\n", text).c_str(), stderr);
  }
  return VK_FALSE;
}

struct InstanceCore {
  VkInstance instance = VK_NULL_HANDLE;
  bool surfaces = false;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  ~InstanceCore() {
    if (messenger) {
      auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
          vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
      if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance) vkDestroyInstance(instance, nullptr);
  }
};

// The device handle outlives every object made from it.
struct Core {
  std::shared_ptr<InstanceCore> inst;
  bool swapchain = false;
  std::uint32_t family = 0;
  VkPhysicalDevice pd = VK_NULL_HANDLE;
  VkDevice dev = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties mem{};
  VkPhysicalDeviceProperties props{};
  ~Core() {
    if (dev) vkDestroyDevice(dev, nullptr);
  }
  int memory_type(std::uint32_t bits, VkMemoryPropertyFlags want) const {
    for (std::uint32_t i = 0; i < mem.memoryTypeCount; ++i)
      if ((bits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & want) == want) return static_cast<int>(i);
    return -1;
  }
};

VkFormat vk_format(TextureFormat f) {
  switch (f) {
    case TextureFormat::rgba8unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case TextureFormat::bgra8unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case TextureFormat::depth32float: return VK_FORMAT_D32_SFLOAT;
  }
  return VK_FORMAT_UNDEFINED;
}

class VkBufferImpl final : public Buffer {
 public:
  VkBufferImpl(std::shared_ptr<Core> c, std::uint64_t size, std::uint32_t usage)
      : Buffer(size, usage), core(std::move(c)) {}
  ~VkBufferImpl() override {
    if (buffer) vkDestroyBuffer(core->dev, buffer, nullptr);
    if (memory) vkFreeMemory(core->dev, memory, nullptr);
  }
  const std::uint8_t* host_bytes() const override { return static_cast<const std::uint8_t*>(host); }
  std::shared_ptr<Core> core;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* host = nullptr;
  bool coherent = true;
};

class VkTextureImpl;
class VkViewImpl final : public TextureView {
 public:
  VkViewImpl(std::shared_ptr<Texture> t, std::uint32_t base, std::uint32_t count, std::shared_ptr<Core> c)
      : TextureView(std::move(t), base, count), core(std::move(c)) {}
  ~VkViewImpl() override {
    if (view) vkDestroyImageView(core->dev, view, nullptr);
  }
  std::shared_ptr<Core> core;
  VkImageView view = VK_NULL_HANDLE;
};

class VkTextureImpl final : public Texture {
 public:
  VkTextureImpl(TextureDesc d, std::shared_ptr<Core> c) : Texture(std::move(d)), core(std::move(c)) {}
  ~VkTextureImpl() override {
    if (image && owned) vkDestroyImage(core->dev, image, nullptr);
    if (memory) vkFreeMemory(core->dev, memory, nullptr);
  }
  VkImageAspectFlags aspect() const {
    return is_depth(desc_.format) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  }
  std::shared_ptr<TextureView> create_view(const TextureViewDesc& d) override {
    std::uint32_t count = d.mip_level_count ? d.mip_level_count
                                            : desc_.mip_level_count - std::min(d.base_mip_level, desc_.mip_level_count);
    auto v = std::make_shared<VkViewImpl>(shared_from_this(), d.base_mip_level, count, core);
    if (d.base_mip_level + count > desc_.mip_level_count || count == 0) {
      if (Device* dev = detail::current_device()) dev->raise(ErrorKind::validation, "create_view: mip range");
      return nullptr;
    }
    VkImageViewCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    ci.image = image;
    ci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    ci.format = vk_format(desc_.format);
    ci.subresourceRange = {aspect(), d.base_mip_level, count, 0, 1};
    if (vkCreateImageView(core->dev, &ci, nullptr, &v->view) != VK_SUCCESS) return nullptr;
    return v;
  }
  std::shared_ptr<Core> core;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  bool owned = true;  // swapchain images belong to their swapchain
};

class VkSamplerImpl final : public Sampler {
 public:
  explicit VkSamplerImpl(std::shared_ptr<Core> c) : core(std::move(c)) {}
  ~VkSamplerImpl() override {
    if (sampler) vkDestroySampler(core->dev, sampler, nullptr);
  }
  std::shared_ptr<Core> core;
  VkSampler sampler = VK_NULL_HANDLE;
};

class VkBglImpl final : public BindGroupLayout {
 public:
  VkBglImpl(BindGroupLayoutDesc d, std::shared_ptr<Core> c) : BindGroupLayout(std::move(d)), core(std::move(c)) {}
  ~VkBglImpl() override {
    if (layout) vkDestroyDescriptorSetLayout(core->dev, layout, nullptr);
  }
  std::shared_ptr<Core> core;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
};

VkDescriptorType descriptor_type(const BindGroupLayoutEntry& e) {
  switch (e.type) {
    case BindingType::uniform_buffer:
      return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case BindingType::storage_buffer:
      return e.has_dynamic_offset ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case BindingType::texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingType::sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
  }
  return VK_DESCRIPTOR_TYPE_SAMPLER;
}

class VkPlImpl final : public PipelineLayout {
 public:
  VkPlImpl(PipelineLayoutDesc d, std::shared_ptr<Core> c) : PipelineLayout(std::move(d)), core(std::move(c)) {}
  ~VkPlImpl() override {
    if (layout) vkDestroyPipelineLayout(core->dev, layout, nullptr);
  }
  std::shared_ptr<Core> core;
  VkPipelineLayout layout = VK_NULL_HANDLE;
};

class VkBgImpl final : public BindGroup {
 public:
  VkBgImpl(BindGroupDesc d, std::shared_ptr<Core> c) : BindGroup(std::move(d)), core(std::move(c)) {}
  ~VkBgImpl() override {
    if (pool) vkDestroyDescriptorPool(core->dev, pool, nullptr);
  }
  std::shared_ptr<Core> core;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

class VkCacheImpl final : public PipelineCache {
 public:
  explicit VkCacheImpl(std::shared_ptr<Core> c) : core(std::move(c)) {}
  ~VkCacheImpl() override {
    if (cache) vkDestroyPipelineCache(core->dev, cache, nullptr);
  }
  std::vector<std::uint8_t> data() override {
    std::size_t size = 0;
    if (vkGetPipelineCacheData(core->dev, cache, &size, nullptr) != VK_SUCCESS) return {};
    std::vector<std::uint8_t> out(size);
    if (vkGetPipelineCacheData(core->dev, cache, &size, out.data()) != VK_SUCCESS) return {};
    out.resize(size);
    return out;
  }
  std::shared_ptr<Core> core;
  VkPipelineCache cache = VK_NULL_HANDLE;
};

// A render pass of given formats and load operations; passes and pipelines
// with equal formats and sample count are compatible.
VkRenderPass make_render_pass(VkDevice dev, const std::vector<VkFormat>& colors, VkFormat depth, std::uint32_t samples,
                              const std::vector<VkAttachmentLoadOp>& loads, VkAttachmentLoadOp depth_load,
                              const std::vector<VkAttachmentStoreOp>& stores, VkAttachmentStoreOp depth_store) {
  std::vector<VkAttachmentDescription> att;
  std::vector<VkAttachmentReference> refs;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    VkAttachmentDescription a{};
    a.format = colors[i];
    a.samples = static_cast<VkSampleCountFlagBits>(samples);
    a.loadOp = loads.empty() ? VK_ATTACHMENT_LOAD_OP_LOAD : loads[i];
    a.storeOp = stores.empty() ? VK_ATTACHMENT_STORE_OP_STORE : stores[i];
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    att.push_back(a);
    refs.push_back({static_cast<std::uint32_t>(i), VK_IMAGE_LAYOUT_GENERAL});
  }
  VkAttachmentReference dref{static_cast<std::uint32_t>(colors.size()), VK_IMAGE_LAYOUT_GENERAL};
  if (depth != VK_FORMAT_UNDEFINED) {
    VkAttachmentDescription a{};
    a.format = depth;
    a.samples = static_cast<VkSampleCountFlagBits>(samples);
    a.loadOp = depth_load;
    a.storeOp = depth_store;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    att.push_back(a);
  }
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  sub.colorAttachmentCount = static_cast<std::uint32_t>(refs.size());
  sub.pColorAttachments = refs.data();
  sub.pDepthStencilAttachment = depth != VK_FORMAT_UNDEFINED ? &dref : nullptr;
  VkRenderPassCreateInfo ci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  ci.attachmentCount = static_cast<std::uint32_t>(att.size());
  ci.pAttachments = att.data();
  ci.subpassCount = 1;
  ci.pSubpasses = &sub;
  VkRenderPass rp = VK_NULL_HANDLE;
  if (vkCreateRenderPass(dev, &ci, nullptr, &rp) != VK_SUCCESS) return VK_NULL_HANDLE;
  return rp;
}

class VkPipelineImpl final : public RenderPipeline {
 public:
  VkPipelineImpl(RenderPipelineDesc d, std::shared_ptr<Core> c) : RenderPipeline(std::move(d)), core(std::move(c)) {}
  ~VkPipelineImpl() override {
    if (pipeline) vkDestroyPipeline(core->dev, pipeline, nullptr);
    if (render_pass) vkDestroyRenderPass(core->dev, render_pass, nullptr);
  }
  std::shared_ptr<Core> core;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkRenderPass render_pass = VK_NULL_HANDLE;
};

VkCompareOp vk_compare(CompareFunction f) {
  static constexpr VkCompareOp ops[] = {VK_COMPARE_OP_NEVER,
                                        VK_COMPARE_OP_LESS,
                                        VK_COMPARE_OP_EQUAL,
                                        VK_COMPARE_OP_LESS_OR_EQUAL,
                                        VK_COMPARE_OP_GREATER,
                                        VK_COMPARE_OP_NOT_EQUAL,
                                        VK_COMPARE_OP_GREATER_OR_EQUAL,
                                        VK_COMPARE_OP_ALWAYS};
  return ops[static_cast<int>(f)];
}
VkBlendFactor vk_factor(BlendFactor f) {
  static constexpr VkBlendFactor fs[] = {VK_BLEND_FACTOR_ZERO,           VK_BLEND_FACTOR_ONE,
                                         VK_BLEND_FACTOR_SRC_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
                                         VK_BLEND_FACTOR_SRC_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                         VK_BLEND_FACTOR_DST_COLOR,      VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
                                         VK_BLEND_FACTOR_DST_ALPHA,      VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
                                         VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR};
  return fs[static_cast<int>(f)];
}
VkBlendOp vk_op(BlendOperation o) {
  static constexpr VkBlendOp os[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT,
                                     VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
  return os[static_cast<int>(o)];
}
VkFormat vk_vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::float32: return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
    case VertexFormat::uint8x4: return VK_FORMAT_R8G8B8A8_UINT;
    case VertexFormat::snorm16x2: return VK_FORMAT_R16G16_SNORM;
    case VertexFormat::uint32: return VK_FORMAT_R32_UINT;
  }
  return VK_FORMAT_UNDEFINED;
}
VkSamplerAddressMode vk_address(AddressMode m) {
  switch (m) {
    case AddressMode::clamp_to_edge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::mirror_repeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
  }
  return VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

void full_barrier(VkCommandBuffer cb) {
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  mb.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0,
                       nullptr, 0, nullptr);
}

class VkDeviceImpl final : public Device {
 public:
  VkDeviceImpl(AdapterInfo info, Limits limits, std::shared_ptr<Core> c, std::uint32_t family)
      : Device(std::move(info), limits), core(std::move(c)), family_(family) {
    vkGetDeviceQueue(core->dev, family_, 0, &queue_handle_);
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT | VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pci.queueFamilyIndex = family_;
    vkCreateCommandPool(core->dev, &pci, nullptr, &pool_);
  }
  ~VkDeviceImpl() override { do_destroy(); }

  std::shared_ptr<Core> core;

 public:  // the surface below drives the queue too
  struct InFlight {
    VkFence fence = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<const void>> keep;
    std::vector<VkRenderPass> passes;
    std::vector<VkFramebuffer> framebuffers;
  };

  bool check(VkResult r, const char* what) {
    if (r == VK_SUCCESS) return true;
    if (r == VK_ERROR_DEVICE_LOST) {
      raise_lost(LostReason::unknown, fmt::format("{}: device lost", what));
    } else {
      raise(vk_kind(r), fmt::format("{}: {}", what, vk_text(r)));
    }
    return false;
  }

  std::shared_ptr<Buffer> do_create_buffer(const BufferDesc& d) override {
    auto b = std::make_shared<VkBufferImpl>(core, d.size, d.usage);
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = std::max<std::uint64_t>(d.size, 4);
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (d.usage & buffer_usage::index) ci.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (d.usage & buffer_usage::vertex) ci.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (d.usage & buffer_usage::uniform) ci.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (d.usage & buffer_usage::storage) ci.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!check(vkCreateBuffer(core->dev, &ci, nullptr, &b->buffer), "create_buffer")) return nullptr;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core->dev, b->buffer, &req);
    bool host = (d.usage & buffer_usage::map_read) != 0;
    int type = -1;
    if (host) {
      type = core->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                       VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                                       VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
      if (type < 0)
        type = core->memory_type(req.memoryTypeBits,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    } else {
      type = core->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
      if (type < 0) type = core->memory_type(req.memoryTypeBits, 0);
    }
    if (type < 0) {
      raise(ErrorKind::internal, "create_buffer: no memory type");
      return nullptr;
    }
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<std::uint32_t>(type);
    if (!check(vkAllocateMemory(core->dev, &ai, nullptr, &b->memory), "create_buffer")) return nullptr;
    vkBindBufferMemory(core->dev, b->buffer, b->memory, 0);
    if (host && !check(vkMapMemory(core->dev, b->memory, 0, VK_WHOLE_SIZE, 0, &b->host), "map")) return nullptr;
    return b;
  }

  std::shared_ptr<Texture> do_create_texture(const TextureDesc& d) override {
    std::uint32_t offered = d.usage & texture_usage::render_attachment ? sample_mask(d.format) : 1;
    if (!(offered & d.sample_count)) {
      raise(ErrorKind::validation, fmt::format("texture \"{}\": {} samples not offered for {}", d.label, d.sample_count,
                                               format_name(d.format)));
      return nullptr;
    }
    auto t = std::make_shared<VkTextureImpl>(d, core);
    VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = vk_format(d.format);
    ci.extent = {d.width, d.height, 1};
    ci.mipLevels = d.mip_level_count;
    ci.arrayLayers = 1;
    ci.samples = static_cast<VkSampleCountFlagBits>(d.sample_count);
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.usage & texture_usage::texture_binding) ci.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & texture_usage::render_attachment)
      ci.usage |=
          is_depth(d.format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!check(vkCreateImage(core->dev, &ci, nullptr, &t->image), "create_texture")) return nullptr;
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(core->dev, t->image, &req);
    int type = core->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0) type = core->memory_type(req.memoryTypeBits, 0);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<std::uint32_t>(type);
    if (!check(vkAllocateMemory(core->dev, &ai, nullptr, &t->memory), "create_texture")) return nullptr;
    vkBindImageMemory(core->dev, t->image, t->memory, 0);
    // Into the general layout once, with zeroed contents as WebGPU promises.
    run_once(
        [&](VkCommandBuffer cb) {
          VkImageMemoryBarrier ib{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
          ib.srcAccessMask = 0;
          ib.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
          ib.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
          ib.newLayout = VK_IMAGE_LAYOUT_GENERAL;
          ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
          ib.image = t->image;
          ib.subresourceRange = {t->aspect(), 0, d.mip_level_count, 0, 1};
          vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                               0, nullptr, 1, &ib);
          VkImageSubresourceRange range{t->aspect(), 0, d.mip_level_count, 0, 1};
          if (is_depth(d.format)) {
            VkClearDepthStencilValue z{0.0f, 0};
            vkCmdClearDepthStencilImage(cb, t->image, VK_IMAGE_LAYOUT_GENERAL, &z, 1, &range);
          } else {
            VkClearColorValue c{};
            vkCmdClearColorImage(cb, t->image, VK_IMAGE_LAYOUT_GENERAL, &c, 1, &range);
          }
          full_barrier(cb);
        },
        {t});
    return t;
  }

  std::shared_ptr<Sampler> do_create_sampler(const SamplerDesc& d) override {
    auto s = std::make_shared<VkSamplerImpl>(core);
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = d.mag_filter == FilterMode::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    ci.minFilter = d.min_filter == FilterMode::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    ci.mipmapMode =
        d.mipmap_filter == FilterMode::linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = vk_address(d.address_u);
    ci.addressModeV = vk_address(d.address_v);
    ci.addressModeW = vk_address(d.address_w);
    ci.minLod = d.lod_min_clamp;
    ci.maxLod = d.lod_max_clamp;
    ci.maxAnisotropy = 1.0f;
    ci.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    if (!check(vkCreateSampler(core->dev, &ci, nullptr, &s->sampler), "create_sampler")) return nullptr;
    return s;
  }

  std::shared_ptr<BindGroupLayout> do_create_bind_group_layout(const BindGroupLayoutDesc& d) override {
    auto l = std::make_shared<VkBglImpl>(d, core);
    std::vector<VkDescriptorSetLayoutBinding> b;
    for (const auto& e : d.entries) {
      VkDescriptorSetLayoutBinding x{};
      x.binding = e.binding;
      x.descriptorType = descriptor_type(e);
      x.descriptorCount = 1;
      x.stageFlags = ((e.visibility & shader_stage::vertex) ? VK_SHADER_STAGE_VERTEX_BIT : 0) |
                     ((e.visibility & shader_stage::fragment) ? VK_SHADER_STAGE_FRAGMENT_BIT : 0);
      b.push_back(x);
    }
    VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    ci.bindingCount = static_cast<std::uint32_t>(b.size());
    ci.pBindings = b.data();
    if (!check(vkCreateDescriptorSetLayout(core->dev, &ci, nullptr, &l->layout), "create_bind_group_layout"))
      return nullptr;
    return l;
  }

  std::shared_ptr<PipelineLayout> do_create_pipeline_layout(const PipelineLayoutDesc& d) override {
    auto l = std::make_shared<VkPlImpl>(d, core);
    std::vector<VkDescriptorSetLayout> sets;
    for (const auto& g : d.bind_group_layouts) sets.push_back(static_cast<VkBglImpl*>(g.get())->layout);
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, d.push_constant_size};
    VkPipelineLayoutCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    ci.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    ci.pSetLayouts = sets.data();
    ci.pushConstantRangeCount = d.push_constant_size ? 1 : 0;
    ci.pPushConstantRanges = &range;
    if (!check(vkCreatePipelineLayout(core->dev, &ci, nullptr, &l->layout), "create_pipeline_layout")) return nullptr;
    return l;
  }

  std::shared_ptr<BindGroup> do_create_bind_group(const BindGroupDesc& d) override {
    auto g = std::make_shared<VkBgImpl>(d, core);
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& e : d.layout->desc().entries) sizes.push_back({descriptor_type(e), 1});
    VkDescriptorPoolCreateInfo pci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pci.maxSets = 1;
    pci.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pci.pPoolSizes = sizes.data();
    if (sizes.empty()) {
      static const VkDescriptorPoolSize one{VK_DESCRIPTOR_TYPE_SAMPLER, 1};
      pci.poolSizeCount = 1;
      pci.pPoolSizes = &one;
    }
    if (!check(vkCreateDescriptorPool(core->dev, &pci, nullptr, &g->pool), "create_bind_group")) return nullptr;
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = g->pool;
    ai.descriptorSetCount = 1;
    VkDescriptorSetLayout layout = static_cast<VkBglImpl*>(d.layout.get())->layout;
    ai.pSetLayouts = &layout;
    if (!check(vkAllocateDescriptorSets(core->dev, &ai, &g->set), "create_bind_group")) return nullptr;
    std::vector<VkWriteDescriptorSet> writes;
    std::deque<VkDescriptorBufferInfo> bufs;
    std::deque<VkDescriptorImageInfo> imgs;
    for (const auto& le : d.layout->desc().entries) {
      const BindGroupEntry& e =
          *std::find_if(d.entries.begin(), d.entries.end(), [&](auto& x) { return x.binding == le.binding; });
      VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      w.dstSet = g->set;
      w.dstBinding = le.binding;
      w.descriptorCount = 1;
      w.descriptorType = descriptor_type(le);
      if (le.type == BindingType::uniform_buffer || le.type == BindingType::storage_buffer) {
        std::uint64_t size = e.size ? e.size : e.buffer->size() - e.offset;
        bufs.push_back({static_cast<VkBufferImpl*>(e.buffer.get())->buffer, e.offset, size});
        w.pBufferInfo = &bufs.back();
      } else if (le.type == BindingType::texture) {
        imgs.push_back({VK_NULL_HANDLE, static_cast<VkViewImpl*>(e.view.get())->view, VK_IMAGE_LAYOUT_GENERAL});
        w.pImageInfo = &imgs.back();
      } else {
        imgs.push_back(
            {static_cast<VkSamplerImpl*>(e.sampler.get())->sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL});
        w.pImageInfo = &imgs.back();
      }
      writes.push_back(w);
    }
    vkUpdateDescriptorSets(core->dev, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return g;
  }

  VkShaderModule make_module(const ShaderStageDesc& s, wgsl::Stage stage, const std::string& label) {
    auto glsl = entry_point_glsl(*s.module, s.entry_point, stage, wgsl::Target::vulkan);
    if (!glsl) {
      raise(ErrorKind::validation, fmt::format("pipeline \"{}\": {}", label, glsl.error()));
      return VK_NULL_HANDLE;
    }
    auto spirv = wgsl::glsl_to_spirv(*glsl);
    if (!spirv) {
      raise(ErrorKind::validation,
            fmt::format("pipeline \"{}\", shader \"{}\": {}", label, s.module->label(), spirv.error()));
      return VK_NULL_HANDLE;
    }
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = spirv->size() * 4;
    ci.pCode = spirv->data();
    VkShaderModule m = VK_NULL_HANDLE;
    if (!check(vkCreateShaderModule(core->dev, &ci, nullptr, &m), "create_shader_module")) return VK_NULL_HANDLE;
    return m;
  }

  std::shared_ptr<RenderPipeline> do_create_render_pipeline(const RenderPipelineDesc& d) override {
    VkShaderModule vs = make_module(d.vertex, wgsl::Stage::vertex, d.label);
    if (!vs) return nullptr;
    VkShaderModule fs = VK_NULL_HANDLE;
    if (d.fragment) {
      fs = make_module(*d.fragment, wgsl::Stage::fragment, d.label);
      if (!fs) {
        vkDestroyShaderModule(core->dev, vs, nullptr);
        return nullptr;
      }
    }
    auto p = std::make_shared<VkPipelineImpl>(d, core);
    std::vector<VkFormat> colors;
    for (const auto& t : d.targets) colors.push_back(vk_format(t.format));
    p->render_pass =
        make_render_pass(core->dev, colors, d.depth_stencil ? vk_format(d.depth_stencil->format) : VK_FORMAT_UNDEFINED,
                         d.sample_count, {}, VK_ATTACHMENT_LOAD_OP_LOAD, {}, VK_ATTACHMENT_STORE_OP_STORE);
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vs;
    stages[0].pName = "main";
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fs;
    stages[1].pName = "main";
    std::vector<VkVertexInputBindingDescription> vb;
    std::vector<VkVertexInputAttributeDescription> va;
    for (std::size_t i = 0; i < d.buffers.size(); ++i) {
      const auto& b = d.buffers[i];
      vb.push_back({static_cast<std::uint32_t>(i), b.stride,
                    b.step_mode == StepMode::instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
      for (const auto& a : b.attributes)
        va.push_back({a.location, static_cast<std::uint32_t>(i), vk_vertex_format(a.format), a.offset});
    }
    VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vi.vertexBindingDescriptionCount = static_cast<std::uint32_t>(vb.size());
    vi.pVertexBindingDescriptions = vb.data();
    vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(va.size());
    vi.pVertexAttributeDescriptions = va.data();
    VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    static constexpr VkPrimitiveTopology topo[] = {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
                                                   VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                                   VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
    ia.topology = topo[static_cast<int>(d.topology)];
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    rs.cullMode = d.cull_mode == CullMode::front  ? VK_CULL_MODE_FRONT_BIT
                  : d.cull_mode == CullMode::back ? VK_CULL_MODE_BACK_BIT
                                                  : VK_CULL_MODE_NONE;
    // The shader's negated clip y mirrors the winding in framebuffer space.
    rs.frontFace = d.front_face == FrontFace::ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    rs.lineWidth = 1.0f;
    if (d.depth_stencil && (d.depth_stencil->depth_bias != 0 || d.depth_stencil->depth_bias_slope_scale != 0)) {
      rs.depthBiasEnable = VK_TRUE;
      rs.depthBiasConstantFactor = static_cast<float>(d.depth_stencil->depth_bias);
      rs.depthBiasSlopeFactor = d.depth_stencil->depth_bias_slope_scale;
      rs.depthBiasClamp = d.depth_stencil->depth_bias_clamp;
    }
    VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.sample_count);
    VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    if (d.depth_stencil) {
      ds.depthTestEnable = VK_TRUE;
      ds.depthWriteEnable = d.depth_stencil->depth_write_enabled;
      ds.depthCompareOp = vk_compare(d.depth_stencil->depth_compare);
      ds.front = ds.back = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0, 0, 0};
    }
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    for (const auto& t : d.targets) {
      VkPipelineColorBlendAttachmentState b{};
      if (t.blend) {
        b.blendEnable = VK_TRUE;
        b.srcColorBlendFactor = vk_factor(t.blend->color.src_factor);
        b.dstColorBlendFactor = vk_factor(t.blend->color.dst_factor);
        b.colorBlendOp = vk_op(t.blend->color.operation);
        b.srcAlphaBlendFactor = vk_factor(t.blend->alpha.src_factor);
        b.dstAlphaBlendFactor = vk_factor(t.blend->alpha.dst_factor);
        b.alphaBlendOp = vk_op(t.blend->alpha.operation);
        // Min and max ignore the factors, as WebGPU defines them.
      }
      b.colorWriteMask = t.write_mask;
      blends.push_back(b);
    }
    VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = static_cast<std::uint32_t>(blends.size());
    cb.pAttachments = blends.data();
    VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = 3;
    dy.pDynamicStates = dyn;
    VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    ci.stageCount = d.fragment ? 2 : 1;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pDepthStencilState = d.depth_stencil ? &ds : nullptr;
    ci.pColorBlendState = &cb;
    ci.pDynamicState = &dy;
    ci.layout = static_cast<VkPlImpl*>(d.layout.get())->layout;
    ci.renderPass = p->render_pass;
    VkPipelineCache cache = d.cache ? static_cast<VkCacheImpl*>(d.cache.get())->cache : VK_NULL_HANDLE;
    VkResult r = vkCreateGraphicsPipelines(core->dev, cache, 1, &ci, nullptr, &p->pipeline);
    vkDestroyShaderModule(core->dev, vs, nullptr);
    if (fs) vkDestroyShaderModule(core->dev, fs, nullptr);
    if (!check(r, "create_render_pipeline")) return nullptr;
    return p;
  }

  std::shared_ptr<PipelineCache> do_create_pipeline_cache(const PipelineCacheDesc& d) override {
    auto c = std::make_shared<VkCacheImpl>(core);
    // The header names the device the data belongs to; anything else is
    // unusable.
    bool usable = false;
    if (d.data.size() >= 32) {
      std::uint32_t len, version, vendor, device;
      std::memcpy(&len, d.data.data(), 4);
      std::memcpy(&version, d.data.data() + 4, 4);
      std::memcpy(&vendor, d.data.data() + 8, 4);
      std::memcpy(&device, d.data.data() + 12, 4);
      usable = len >= 32 && version == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && vendor == core->props.vendorID &&
               device == core->props.deviceID &&
               std::memcmp(d.data.data() + 16, core->props.pipelineCacheUUID, VK_UUID_SIZE) == 0;
    }
    if (!d.data.empty() && !usable && !d.fallback) {
      raise(ErrorKind::validation, fmt::format("pipeline cache \"{}\": the data is not usable", d.label));
      return nullptr;
    }
    VkPipelineCacheCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    if (usable) {
      ci.initialDataSize = d.data.size();
      ci.pInitialData = d.data.data();
    }
    if (!check(vkCreatePipelineCache(core->dev, &ci, nullptr, &c->cache), "create_pipeline_cache")) return nullptr;
    return c;
  }

  // Work outside command buffers: a staging copy submitted in queue order.
  std::shared_ptr<VkBufferImpl> staging(std::span<const std::uint8_t> bytes) {
    auto s = std::make_shared<VkBufferImpl>(core, bytes.size(), buffer_usage::map_read | buffer_usage::copy_dst);
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = bytes.size();
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (!check(vkCreateBuffer(core->dev, &ci, nullptr, &s->buffer), "staging")) return nullptr;
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(core->dev, s->buffer, &req);
    int type = core->memory_type(req.memoryTypeBits,
                                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = static_cast<std::uint32_t>(type);
    if (!check(vkAllocateMemory(core->dev, &ai, nullptr, &s->memory), "staging")) return nullptr;
    vkBindBufferMemory(core->dev, s->buffer, s->memory, 0);
    if (!check(vkMapMemory(core->dev, s->memory, 0, VK_WHOLE_SIZE, 0, &s->host), "staging")) return nullptr;
    std::memcpy(s->host, bytes.data(), bytes.size());
    return s;
  }

  void do_write_buffer(Buffer& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    auto s = staging(bytes);
    if (!s) return;
    VkBuffer dst = static_cast<VkBufferImpl&>(b).buffer;
    run_once(
        [&](VkCommandBuffer cb) {
          full_barrier(cb);
          VkBufferCopy region{0, offset, bytes.size()};
          vkCmdCopyBuffer(cb, s->buffer, dst, 1, &region);
          full_barrier(cb);
        },
        {s, b.shared_from_this()});
  }

  void do_write_texture(const TexelCopyTexture& dst, std::span<const std::uint8_t> bytes,
                        const TexelCopyBufferLayout& layout, std::uint32_t width, std::uint32_t height) override {
    auto s = staging(bytes.subspan(layout.offset));
    if (!s) return;
    auto* t = static_cast<VkTextureImpl*>(dst.texture.get());
    run_once(
        [&](VkCommandBuffer cb) {
          full_barrier(cb);
          VkBufferImageCopy r{};
          r.bufferRowLength = layout.bytes_per_row / 4;
          r.bufferImageHeight = 0;
          r.imageSubresource = {t->aspect(), dst.mip_level, 0, 1};
          r.imageOffset = {static_cast<std::int32_t>(dst.x), static_cast<std::int32_t>(dst.y), 0};
          r.imageExtent = {width, height, 1};
          vkCmdCopyBufferToImage(cb, s->buffer, t->image, VK_IMAGE_LAYOUT_GENERAL, 1, &r);
          full_barrier(cb);
        },
        {s, dst.texture});
  }

  template <class Fn>
  void run_once(Fn&& record, std::vector<std::shared_ptr<const void>> keep) {
    std::lock_guard lock(queue_mutex_);
    InFlight f;
    f.keep = std::move(keep);
    if (!begin(f)) return;
    record(f.cb);
    end_and_submit(std::move(f));
  }

  bool begin(InFlight& f) {
    reclaim(false);
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = pool_;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (!check(vkAllocateCommandBuffers(core->dev, &ai, &f.cb), "submit")) return false;
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(f.cb, &bi);
    return true;
  }

  void end_and_submit(InFlight f) {
    vkEndCommandBuffer(f.cb);
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(core->dev, &fci, nullptr, &f.fence);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cb;
    if (!check(vkQueueSubmit(queue_handle_, 1, &si, f.fence), "submit")) {
      release(f);
      return;
    }
    inflight_.push_back(std::move(f));
  }

  void release(InFlight& f) {
    for (auto fb : f.framebuffers) vkDestroyFramebuffer(core->dev, fb, nullptr);
    for (auto rp : f.passes) vkDestroyRenderPass(core->dev, rp, nullptr);
    if (f.fence) vkDestroyFence(core->dev, f.fence, nullptr);
    if (f.cb) vkFreeCommandBuffers(core->dev, pool_, 1, &f.cb);
    f = InFlight{};
  }

  // Called with the queue lock held.
  bool reclaim(bool wait) {
    bool ok = true;
    while (!inflight_.empty()) {
      InFlight& f = inflight_.front();
      VkResult r =
          wait ? vkWaitForFences(core->dev, 1, &f.fence, VK_TRUE, UINT64_MAX) : vkGetFenceStatus(core->dev, f.fence);
      if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
      if (r != VK_SUCCESS) {
        check(r, "poll");
        ok = false;
      }
      release(f);
      inflight_.pop_front();
    }
    return ok;
  }

  struct Replay {
    VkCommandBuffer cb;
    VkPipelineImpl* pipeline = nullptr;
    std::array<const detail::SetBindGroup*, 4> groups{};
    std::uint32_t dirty_groups = 0;
    std::array<std::uint8_t, 64> push{};
    bool push_dirty = false;
    std::uint32_t height = 0;
  };

  void flush(Replay& r) {
    auto* pl = static_cast<VkPlImpl*>(r.pipeline->desc().layout.get());
    for (std::uint32_t i = 0; i < pl->desc().bind_group_layouts.size(); ++i) {
      if (!(r.dirty_groups & (1u << i)) || !r.groups[i]) continue;
      auto* g = static_cast<VkBgImpl*>(r.groups[i]->group);
      vkCmdBindDescriptorSets(r.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pl->layout, i, 1, &g->set,
                              r.groups[i]->offset_count, r.groups[i]->offsets.data());
    }
    r.dirty_groups = 0;
    if (r.push_dirty && pl->desc().push_constant_size) {
      vkCmdPushConstants(r.cb, pl->layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         pl->desc().push_constant_size, r.push.data());
    }
    r.push_dirty = false;
  }

  static void set_viewport(VkCommandBuffer cb, float x, float y, float w, float h, float mn, float mx) {
    // The shader text negates clip y, so normalised y = +1 reaches the top row.
    VkViewport v{x, y, w, h, mn, mx};
    vkCmdSetViewport(cb, 0, 1, &v);
  }

  void record(InFlight& f, const detail::CommandList& list) {
    Replay r;
    r.cb = f.cb;
    const detail::BeginPass* pass = nullptr;
    for (const auto& c : list.commands) {
      if (auto* bp = std::get_if<detail::BeginPass>(&c)) {
        pass = bp;
        full_barrier(f.cb);
        std::vector<VkFormat> formats;
        std::vector<VkAttachmentLoadOp> loads;
        std::vector<VkAttachmentStoreOp> stores;
        std::vector<VkImageView> views;
        std::vector<VkClearValue> clears;
        std::uint32_t samples = 1;
        for (const auto& a : bp->desc.color_attachments) {
          formats.push_back(vk_format(a.view->texture()->desc().format));
          loads.push_back(a.load == LoadOp::clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD);
          stores.push_back(a.store == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE);
          views.push_back(static_cast<VkViewImpl*>(a.view.get())->view);
          VkClearValue cv{};
          cv.color.float32[0] = static_cast<float>(a.clear_value.r);
          cv.color.float32[1] = static_cast<float>(a.clear_value.g);
          cv.color.float32[2] = static_cast<float>(a.clear_value.b);
          cv.color.float32[3] = static_cast<float>(a.clear_value.a);
          clears.push_back(cv);
          samples = a.view->texture()->desc().sample_count;
        }
        VkFormat depth = VK_FORMAT_UNDEFINED;
        VkAttachmentLoadOp dload = VK_ATTACHMENT_LOAD_OP_LOAD;
        VkAttachmentStoreOp dstore = VK_ATTACHMENT_STORE_OP_STORE;
        if (const auto& da = bp->desc.depth_attachment) {
          depth = vk_format(da->view->texture()->desc().format);
          dload = da->load == LoadOp::clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
          dstore = da->store == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
          views.push_back(static_cast<VkViewImpl*>(da->view.get())->view);
          VkClearValue cv{};
          cv.depthStencil = {da->clear_value, 0};
          clears.push_back(cv);
          samples = da->view->texture()->desc().sample_count;
        }
        VkRenderPass rp = make_render_pass(core->dev, formats, depth, samples, loads, dload, stores, dstore);
        f.passes.push_back(rp);
        VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        fci.renderPass = rp;
        fci.attachmentCount = static_cast<std::uint32_t>(views.size());
        fci.pAttachments = views.data();
        fci.width = bp->width;
        fci.height = bp->height;
        fci.layers = 1;
        VkFramebuffer fb = VK_NULL_HANDLE;
        vkCreateFramebuffer(core->dev, &fci, nullptr, &fb);
        f.framebuffers.push_back(fb);
        VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
        bi.renderPass = rp;
        bi.framebuffer = fb;
        bi.renderArea = {{0, 0}, {bp->width, bp->height}};
        bi.clearValueCount = static_cast<std::uint32_t>(clears.size());
        bi.pClearValues = clears.data();
        vkCmdBeginRenderPass(f.cb, &bi, VK_SUBPASS_CONTENTS_INLINE);
        set_viewport(f.cb, 0, 0, static_cast<float>(bp->width), static_cast<float>(bp->height), 0, 1);
        VkRect2D sc{{0, 0}, {bp->width, bp->height}};
        vkCmdSetScissor(f.cb, 0, 1, &sc);
        float zero[4] = {0, 0, 0, 0};
        vkCmdSetBlendConstants(f.cb, zero);
        r = Replay{};
        r.cb = f.cb;
        r.height = bp->height;
      } else if (std::get_if<detail::EndPass>(&c)) {
        vkCmdEndRenderPass(f.cb);
        for (const auto& a : pass->desc.color_attachments) {
          if (!a.resolve_target) continue;
          full_barrier(f.cb);
          auto* src = static_cast<VkTextureImpl*>(a.view->texture().get());
          auto* dst = static_cast<VkTextureImpl*>(a.resolve_target->texture().get());
          VkImageResolve ir{};
          ir.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, a.view->base_mip(), 0, 1};
          ir.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, a.resolve_target->base_mip(), 0, 1};
          ir.extent = {pass->width, pass->height, 1};
          vkCmdResolveImage(f.cb, src->image, VK_IMAGE_LAYOUT_GENERAL, dst->image, VK_IMAGE_LAYOUT_GENERAL, 1, &ir);
        }
        full_barrier(f.cb);
      } else if (auto* sp = std::get_if<detail::SetPipeline>(&c)) {
        auto* p = static_cast<VkPipelineImpl*>(sp->pipeline);
        if (r.pipeline && r.pipeline->desc().layout != p->desc().layout) {
          r.dirty_groups = 0xF;
          r.push_dirty = true;
        }
        r.pipeline = p;
        vkCmdBindPipeline(f.cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p->pipeline);
      } else if (auto* sg = std::get_if<detail::SetBindGroup>(&c)) {
        r.groups[sg->index] = sg;
        r.dirty_groups |= 1u << sg->index;
      } else if (auto* sv = std::get_if<detail::SetVertexBuffer>(&c)) {
        VkBuffer b = static_cast<VkBufferImpl*>(sv->buffer)->buffer;
        VkDeviceSize off = sv->offset;
        vkCmdBindVertexBuffers(f.cb, sv->slot, 1, &b, &off);
      } else if (auto* si = std::get_if<detail::SetIndexBuffer>(&c)) {
        vkCmdBindIndexBuffer(f.cb, static_cast<VkBufferImpl*>(si->buffer)->buffer, si->offset,
                             si->format == IndexFormat::uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
      } else if (auto* v = std::get_if<detail::SetViewport>(&c)) {
        set_viewport(f.cb, v->x, v->y, v->w, v->h, v->min_depth, v->max_depth);
      } else if (auto* s = std::get_if<detail::SetScissor>(&c)) {
        VkRect2D rc{{static_cast<std::int32_t>(s->x), static_cast<std::int32_t>(s->y)}, {s->w, s->h}};
        vkCmdSetScissor(f.cb, 0, 1, &rc);
      } else if (auto* bc = std::get_if<detail::SetBlendConstant>(&c)) {
        float k[4] = {static_cast<float>(bc->color.r), static_cast<float>(bc->color.g), static_cast<float>(bc->color.b),
                      static_cast<float>(bc->color.a)};
        vkCmdSetBlendConstants(f.cb, k);
      } else if (auto* pc = std::get_if<detail::PushConstants>(&c)) {
        std::memcpy(r.push.data() + pc->offset, pc->bytes.data() + pc->offset, pc->size);
        r.push_dirty = true;
      } else if (auto* dr = std::get_if<detail::Draw>(&c)) {
        flush(r);
        vkCmdDraw(f.cb, dr->vertex_count, dr->instance_count, dr->first_vertex, dr->first_instance);
      } else if (auto* di = std::get_if<detail::DrawIndexed>(&c)) {
        flush(r);
        vkCmdDrawIndexed(f.cb, di->index_count, di->instance_count, di->first_index, di->base_vertex,
                         di->first_instance);
      } else if (auto* ct = std::get_if<detail::CopyTextureToBuffer>(&c)) {
        full_barrier(f.cb);
        auto* t = static_cast<VkTextureImpl*>(ct->src.texture.get());
        VkBufferImageCopy rg{};
        rg.bufferOffset = ct->layout.offset;
        rg.bufferRowLength = ct->layout.bytes_per_row / 4;
        rg.bufferImageHeight = ct->layout.rows_per_image;
        rg.imageSubresource = {t->aspect(), ct->src.mip_level, 0, 1};
        rg.imageOffset = {static_cast<std::int32_t>(ct->src.x), static_cast<std::int32_t>(ct->src.y), 0};
        rg.imageExtent = {ct->width, ct->height, 1};
        vkCmdCopyImageToBuffer(f.cb, t->image, VK_IMAGE_LAYOUT_GENERAL, static_cast<VkBufferImpl*>(ct->dst)->buffer, 1,
                               &rg);
        full_barrier(f.cb);
      } else if (auto* cbb = std::get_if<detail::CopyBufferToBuffer>(&c)) {
        full_barrier(f.cb);
        VkBufferCopy rg{cbb->src_offset, cbb->dst_offset, cbb->size};
        vkCmdCopyBuffer(f.cb, static_cast<VkBufferImpl*>(cbb->src)->buffer,
                        static_cast<VkBufferImpl*>(cbb->dst)->buffer, 1, &rg);
        full_barrier(f.cb);
      }
    }
  }

  void do_submit(std::span<const std::shared_ptr<CommandBuffer>> buffers) override {
    std::lock_guard lock(queue_mutex_);
    for (const auto& b : buffers) {
      InFlight f;
      if (!begin(f)) return;
      f.keep.push_back(b->list());
      record(f, *b->list());
      end_and_submit(std::move(f));
    }
  }

  bool do_wait_idle() override {
    std::lock_guard lock(queue_mutex_);
    return reclaim(true);
  }

  void do_destroy() override {
    std::lock_guard lock(queue_mutex_);
    if (!pool_) return;
    vkQueueWaitIdle(queue_handle_);
    reclaim(true);
    vkDestroyCommandPool(core->dev, pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
  }

  std::uint32_t sample_mask(TextureFormat f) const {
    const auto& l = core->props.limits;
    return is_depth(f) ? l.framebufferDepthSampleCounts : l.framebufferColorSampleCounts;
  }

  std::uint32_t family_;
  VkQueue queue_handle_ = VK_NULL_HANDLE;
  std::mutex queue_mutex_;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::deque<InFlight> inflight_;
};

// The Xlib surface's creation record, declared here so that no X11 header
// (and its macros) enters this file.
struct XlibSurfaceInfo {
  VkStructureType sType;
  const void* pNext;
  VkFlags flags;
  void* dpy;
  unsigned long window;
};
using CreateXlibSurface = VkResult(VKAPI_PTR*)(VkInstance, const XlibSurfaceInfo*, const VkAllocationCallbacks*,
                                               VkSurfaceKHR*);

PresentMode from_vk(VkPresentModeKHR m, bool* ok) {
  *ok = true;
  switch (m) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::mailbox;
    case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::fifo;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::fifo_relaxed;
    default: *ok = false; return PresentMode::fifo;
  }
}
VkPresentModeKHR to_vk(PresentMode m) {
  static constexpr VkPresentModeKHR c[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                                           VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR};
  return c[static_cast<int>(m)];
}

class VkSurfaceImpl final : public Surface {
 public:
  VkSurfaceImpl(std::shared_ptr<InstanceCore> inst, VkSurfaceKHR s) : inst_(std::move(inst)), surface(s) {}
  ~VkSurfaceImpl() override {
    drop_swapchain();
    vkDestroySurfaceKHR(inst_->instance, surface, nullptr);
  }

  SurfaceCapabilities capabilities(const Adapter& adapter) override;

  void configure(const std::shared_ptr<Device>& device, const SurfaceConfiguration& c) override {
    auto* dev = dynamic_cast<VkDeviceImpl*>(device.get());
    if (!dev) return;
    detail::CallScope scope(dev);
    if (!dev->core->swapchain) {
      dev->raise(ErrorKind::validation, "configure: the device cannot present");
      return;
    }
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev->core->pd, surface, &caps);
    std::uint32_t n = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(dev->core->pd, surface, &n, nullptr);
    std::vector<VkPresentModeKHR> modes(n);
    vkGetPhysicalDeviceSurfacePresentModesKHR(dev->core->pd, surface, &n, modes.data());
    if (std::find(modes.begin(), modes.end(), to_vk(c.present_mode)) == modes.end() || is_depth(c.format) ||
        c.width == 0 || c.height == 0) {
      dev->raise(ErrorKind::validation, fmt::format("configure: present mode {} or format {} not offered",
                                                    present_mode_name(c.present_mode), format_name(c.format)));
      return;
    }
    VkSwapchainKHR old = swapchain;
    if (device_) {
      std::lock_guard lock(device_->queue_mutex_);
      device_->reclaim(true);
    }
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = surface;
    ci.minImageCount = std::max(caps.minImageCount, c.desired_maximum_frame_latency + 1);
    if (caps.maxImageCount) ci.minImageCount = std::min(ci.minImageCount, caps.maxImageCount);
    ci.imageFormat = vk_format(c.format);
    ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    ci.imageExtent = {c.width, c.height};
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                            : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                       (~caps.supportedCompositeAlpha + 1));
    ci.presentMode = to_vk(c.present_mode);
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = old;
    VkSwapchainKHR fresh = VK_NULL_HANDLE;
    VkResult r = vkCreateSwapchainKHR(dev->core->dev, &ci, nullptr, &fresh);
    drop_swapchain();
    if (!dev->check(r, "configure")) return;
    swapchain = fresh;
    device_ = std::static_pointer_cast<VkDeviceImpl>(device);
    config_ = c;
    std::uint32_t count = 0;
    vkGetSwapchainImagesKHR(dev->core->dev, swapchain, &count, nullptr);
    std::vector<VkImage> imgs(count);
    vkGetSwapchainImagesKHR(dev->core->dev, swapchain, &count, imgs.data());
    TextureDesc td{"surface",
                   c.width,
                   c.height,
                   1,
                   1,
                   c.format,
                   texture_usage::render_attachment | texture_usage::copy_src | texture_usage::copy_dst};
    for (VkImage img : imgs) {
      auto t = std::make_shared<VkTextureImpl>(td, dev->core);
      t->image = img;
      t->owned = false;
      images_.push_back(t);
    }
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(dev->core->dev, &fci, nullptr, &fence_);
  }

  SurfaceTexture current_texture() override {
    if (!device_) return {nullptr, SurfaceStatus::lost};
    detail::CallScope scope(device_.get());
    if (acquired_ >= 0) return {images_[static_cast<std::size_t>(acquired_)], SurfaceStatus::good};
    VkSurfaceCapabilitiesKHR caps;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_->core->pd, surface, &caps);
    if (caps.currentExtent.width != UINT32_MAX &&
        (caps.currentExtent.width != config_.width || caps.currentExtent.height != config_.height))
      return {nullptr, SurfaceStatus::outdated};
    std::uint32_t index = 0;
    VkResult r = vkAcquireNextImageKHR(device_->core->dev, swapchain, UINT64_MAX, VK_NULL_HANDLE, fence_, &index);
    if (r == VK_ERROR_OUT_OF_DATE_KHR) return {nullptr, SurfaceStatus::outdated};
    if (r == VK_ERROR_SURFACE_LOST_KHR) return {nullptr, SurfaceStatus::lost};
    if (r == VK_TIMEOUT || r == VK_NOT_READY) return {nullptr, SurfaceStatus::timeout};
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
      device_->check(r, "current_texture");
      return {nullptr, SurfaceStatus::lost};
    }
    vkWaitForFences(device_->core->dev, 1, &fence_, VK_TRUE, UINT64_MAX);
    vkResetFences(device_->core->dev, 1, &fence_);
    acquired_ = static_cast<int>(index);
    transition(VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);
    return {images_[index], r == VK_SUBOPTIMAL_KHR ? SurfaceStatus::suboptimal : SurfaceStatus::good};
  }

  void present() override {
    if (!device_) return;
    detail::CallScope scope(device_.get());
    if (acquired_ < 0) {
      device_->raise(ErrorKind::validation, "present: no surface texture was taken");
      return;
    }
    transition(VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    std::lock_guard lock(device_->queue_mutex_);
    // Presentation waits for nothing by itself: the work before it is finished first.
    device_->reclaim(true);
    auto index = static_cast<std::uint32_t>(acquired_);
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain;
    pi.pImageIndices = &index;
    VkResult r = vkQueuePresentKHR(device_->queue_handle_, &pi);
    acquired_ = -1;
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR && r != VK_ERROR_OUT_OF_DATE_KHR) device_->check(r, "present");
  }

  VkSurfaceKHR surface;

 private:
  void transition(VkImageLayout from, VkImageLayout to) {
    VkImage img = images_[static_cast<std::size_t>(acquired_)]->image;
    device_->run_once(
        [&](VkCommandBuffer cb) {
          VkImageMemoryBarrier ib{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
          ib.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
          ib.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
          ib.oldLayout = from;
          ib.newLayout = to;
          ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
          ib.image = img;
          ib.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
          vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                               nullptr, 0, nullptr, 1, &ib);
        },
        {});
  }

  void drop_swapchain() {
    if (!device_) return;
    {
      std::lock_guard lock(device_->queue_mutex_);
      device_->reclaim(true);
    }
    images_.clear();
    acquired_ = -1;
    if (fence_) vkDestroyFence(device_->core->dev, fence_, nullptr);
    fence_ = VK_NULL_HANDLE;
    if (swapchain) vkDestroySwapchainKHR(device_->core->dev, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
  }

  std::shared_ptr<InstanceCore> inst_;
  std::shared_ptr<VkDeviceImpl> device_;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<VkTextureImpl>> images_;
  SurfaceConfiguration config_;
  VkFence fence_ = VK_NULL_HANDLE;
  int acquired_ = -1;
};

class VkAdapterImpl final : public Adapter {
 public:
  VkAdapterImpl(std::shared_ptr<InstanceCore> inst, VkPhysicalDevice pd) : inst_(std::move(inst)), pd_(pd) {
    vkGetPhysicalDeviceProperties(pd_, &props_);
    info_.name = props_.deviceName;
    info_.backend = Backend::vulkan;
    info_.vendor_id = props_.vendorID;
    info_.device_id = props_.deviceID;
    info_.driver = fmt::format("{}.{}.{}", VK_VERSION_MAJOR(props_.driverVersion),
                               VK_VERSION_MINOR(props_.driverVersion), VK_VERSION_PATCH(props_.driverVersion));
    features_.push_constants = props_.limits.maxPushConstantsSize >= 64;
    features_.pipeline_cache = true;
    limits_.max_texture_dimension_2d = props_.limits.maxImageDimension2D;
    limits_.max_push_constant_size = props_.limits.maxPushConstantsSize;
    limits_.min_uniform_buffer_offset_alignment =
        std::max<std::uint32_t>(256, static_cast<std::uint32_t>(props_.limits.minUniformBufferOffsetAlignment));
    limits_.min_storage_buffer_offset_alignment =
        std::max<std::uint32_t>(256, static_cast<std::uint32_t>(props_.limits.minStorageBufferOffsetAlignment));
  }
  VkPhysicalDevice physical() const { return pd_; }
  std::uint32_t sample_counts(TextureFormat f) const override {
    const auto& l = props_.limits;
    return (is_depth(f) ? l.framebufferDepthSampleCounts : l.framebufferColorSampleCounts) & 0xF;
  }
  quorl::Result<std::shared_ptr<Device>> request_device(const DeviceDesc& d) override {
    if (d.max_push_constant_size > props_.limits.maxPushConstantsSize)
      return quorl::err(fmt::format("push constants of {} bytes exceed the adapter's {}", d.max_push_constant_size,
                                    props_.limits.maxPushConstantsSize));
    std::uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd_, &n, nullptr);
    std::vector<VkQueueFamilyProperties> fams(n);
    vkGetPhysicalDeviceQueueFamilyProperties(pd_, &n, fams.data());
    std::uint32_t family = UINT32_MAX;
    for (std::uint32_t i = 0; i < n; ++i)
      if (fams[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
        family = i;
        break;
      }
    if (family == UINT32_MAX) return quorl::err("no graphics queue");
    float prio = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &prio;
    VkDeviceCreateInfo ci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qci;
    auto core = std::make_shared<Core>();
    const char* swapchain_ext = "VK_KHR_swapchain";
    if (inst_->surfaces) {
      std::uint32_t m = 0;
      vkEnumerateDeviceExtensionProperties(pd_, nullptr, &m, nullptr);
      std::vector<VkExtensionProperties> have(m);
      vkEnumerateDeviceExtensionProperties(pd_, nullptr, &m, have.data());
      for (const auto& e : have)
        if (std::strcmp(e.extensionName, swapchain_ext) == 0) core->swapchain = true;
      if (core->swapchain) {
        ci.enabledExtensionCount = 1;
        ci.ppEnabledExtensionNames = &swapchain_ext;
      }
    }
    core->family = family;
    // Blend states per target and a depth-bias clamp, when offered.
    VkPhysicalDeviceFeatures offered{}, wanted{};
    vkGetPhysicalDeviceFeatures(pd_, &offered);
    wanted.independentBlend = offered.independentBlend;
    wanted.depthBiasClamp = offered.depthBiasClamp;
    ci.pEnabledFeatures = &wanted;
    core->inst = inst_;
    core->pd = pd_;
    core->props = props_;
    vkGetPhysicalDeviceMemoryProperties(pd_, &core->mem);
    VkResult r = vkCreateDevice(pd_, &ci, nullptr, &core->dev);
    if (r != VK_SUCCESS) return quorl::err(fmt::format("vkCreateDevice: {}", vk_text(r)));
    Limits lim = limits_;
    lim.max_push_constant_size = d.max_push_constant_size;
    return std::shared_ptr<Device>(std::make_shared<VkDeviceImpl>(info_, lim, core, family));
  }

 private:
  std::shared_ptr<InstanceCore> inst_;
  VkPhysicalDevice pd_;
  VkPhysicalDeviceProperties props_{};
};

SurfaceCapabilities VkSurfaceImpl::capabilities(const Adapter& adapter) {
  SurfaceCapabilities out;
  const auto* a = dynamic_cast<const VkAdapterImpl*>(&adapter);
  if (!a) return out;
  std::uint32_t n = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(a->physical(), surface, &n, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(n);
  vkGetPhysicalDeviceSurfaceFormatsKHR(a->physical(), surface, &n, formats.data());
  for (const auto& f : formats) {
    if (f.format == VK_FORMAT_B8G8R8A8_UNORM) out.formats.push_back(TextureFormat::bgra8unorm);
    if (f.format == VK_FORMAT_R8G8B8A8_UNORM) out.formats.push_back(TextureFormat::rgba8unorm);
  }
  vkGetPhysicalDeviceSurfacePresentModesKHR(a->physical(), surface, &n, nullptr);
  std::vector<VkPresentModeKHR> modes(n);
  vkGetPhysicalDeviceSurfacePresentModesKHR(a->physical(), surface, &n, modes.data());
  for (auto m : modes) {
    bool ok = false;
    PresentMode p = from_vk(m, &ok);
    if (ok) out.present_modes.push_back(p);
  }
  return out;
}

class VkInstanceImpl final : public Instance {
 public:
  explicit VkInstanceImpl(std::shared_ptr<InstanceCore> c) : core_(std::move(c)) { backend_ = Backend::vulkan; }
  quorl::Result<std::shared_ptr<Surface>> create_surface(const SurfaceSource& source) override {
    if (!core_->surfaces) return quorl::err("the Vulkan driver offers no X11 surfaces");
    auto create = reinterpret_cast<CreateXlibSurface>(vkGetInstanceProcAddr(core_->instance, "vkCreateXlibSurfaceKHR"));
    XlibSurfaceInfo ci{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, nullptr, 0, source.x11_display,
                       source.x11_window};
    VkSurfaceKHR s = VK_NULL_HANDLE;
    VkResult r = create ? create(core_->instance, &ci, nullptr, &s) : VK_ERROR_EXTENSION_NOT_PRESENT;
    if (r != VK_SUCCESS) return quorl::err(fmt::format("vkCreateXlibSurfaceKHR: {}", vk_text(r)));
    return std::shared_ptr<Surface>(std::make_shared<VkSurfaceImpl>(core_, s));
  }

  quorl::Result<std::shared_ptr<Adapter>> request_adapter(const Surface* compatible) override {
    std::uint32_t n = 0;
    vkEnumeratePhysicalDevices(core_->instance, &n, nullptr);
    std::vector<VkPhysicalDevice> pds(n);
    vkEnumeratePhysicalDevices(core_->instance, &n, pds.data());
    // High performance first: a discrete device, then an integrated one, then any.
    VkPhysicalDevice best = VK_NULL_HANDLE;
    int best_rank = -1;
    for (auto pd : pds) {
      VkPhysicalDeviceProperties p;
      vkGetPhysicalDeviceProperties(pd, &p);
      if (p.apiVersion < VK_API_VERSION_1_1) continue;
      if (compatible && !presents(pd, static_cast<const VkSurfaceImpl*>(compatible)->surface)) continue;
      int rank = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 3
                 : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 2
                                                                          : 1;
      if (rank > best_rank) {
        best = pd;
        best_rank = rank;
      }
    }
    if (!best) return quorl::err(compatible ? "no Vulkan 1.1 device presents to the surface" : "no Vulkan 1.1 device");
    return std::shared_ptr<Adapter>(std::make_shared<VkAdapterImpl>(core_, best));
  }

 private:
  static bool presents(VkPhysicalDevice pd, VkSurfaceKHR s) {
    std::uint32_t n = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &n, nullptr);
    for (std::uint32_t i = 0; i < n; ++i) {
      VkBool32 ok = VK_FALSE;
      vkGetPhysicalDeviceSurfaceSupportKHR(pd, i, s, &ok);
      if (ok) return true;
    }
    return false;
  }
  std::shared_ptr<InstanceCore> core_;
};

}  // namespace

quorl::Result<std::shared_ptr<Instance>> create_vulkan_instance(bool validation) {
  auto core = std::make_shared<InstanceCore>();
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "quorl";
  app.pEngineName = "quorl_gpu";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ci{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ci.pApplicationInfo = &app;
  const char* layers[] = {"VK_LAYER_KHRONOS_validation"};
  std::vector<const char*> exts;
  {
    std::uint32_t n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> have(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, have.data());
    auto offered = [&](const char* name) {
      return std::any_of(have.begin(), have.end(), [&](auto& e) { return std::strcmp(e.extensionName, name) == 0; });
    };
    // Windows need the surface extensions; without them the instance is headless.
    if (offered("VK_KHR_surface") && offered("VK_KHR_xlib_surface")) {
      exts.push_back("VK_KHR_surface");
      exts.push_back("VK_KHR_xlib_surface");
      core->surfaces = true;
    }
  }
  if (validation) {
    ci.enabledLayerCount = 1;
    ci.ppEnabledLayerNames = layers;
    exts.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  }
  ci.enabledExtensionCount = static_cast<std::uint32_t>(exts.size());
  ci.ppEnabledExtensionNames = exts.data();
  VkResult r = vkCreateInstance(&ci, nullptr, &core->instance);
  if (r == VK_ERROR_LAYER_NOT_PRESENT) return quorl::err("the validation layer is not installed");
  if (r != VK_SUCCESS) return quorl::err(fmt::format("vkCreateInstance: {}", vk_text(r)));
  if (validation) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(core->instance, "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    mci.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT;
    mci.pfnUserCallback = &on_message;
    if (create) create(core->instance, &mci, nullptr, &core->messenger);
  }
  // An instance without a device is no use: the next backend of the set is tried instead.
  std::uint32_t n = 0;
  vkEnumeratePhysicalDevices(core->instance, &n, nullptr);
  std::vector<VkPhysicalDevice> pds(n);
  vkEnumeratePhysicalDevices(core->instance, &n, pds.data());
  bool any = false;
  for (auto pd : pds) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(pd, &p);
    any = any || p.apiVersion >= VK_API_VERSION_1_1;
  }
  if (!any) return quorl::err("no Vulkan 1.1 device");
  return std::shared_ptr<Instance>(std::make_shared<VkInstanceImpl>(core));
}

}  // namespace quorl_gpu

#pragma once
// WGSL types as the translator sees them, their GLSL spellings and the
// memory layouts of both languages.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorl_gpu::wgsl::types {

enum class Sc : std::uint8_t { none, boolean, i32, u32, f32, aint, afloat };

enum class Kind : std::uint8_t { none, scalar, vec, mat, array, strct, ptr, texture, sampler };

enum class Tex : std::uint8_t {
  t2d,
  t2d_array,
  t3d,
  cube,
  ms2d,
  depth2d,
  depth2d_array,
  depth_cube,
  depth_ms2d,
};

struct Type {
  Kind kind = Kind::none;
  Sc sc = Sc::none;            // scalar, vec, mat element; texture sample type
  int n = 0;                   // vec size; mat columns
  int m = 0;                   // mat rows
  std::shared_ptr<Type> elem;  // array, ptr
  std::uint32_t count = 0;     // array length, 0 = runtime-sized
  int sid = -1;                // struct index
  std::string space;           // ptr address space
  bool writable = false;       // ptr: read_write
  Tex tex = Tex::t2d;
  bool comparison = false;  // sampler_comparison

  bool operator==(const Type& o) const;
  bool is_none() const { return kind == Kind::none; }
  bool is_scalar(Sc s) const { return kind == Kind::scalar && sc == s; }
  bool is_numeric_scalar() const { return kind == Kind::scalar && sc != Sc::boolean; }
  bool is_abstract() const;
  bool is_integer() const;  // scalar or vector of i32/u32/abstract int
  bool is_float() const;    // scalar, vector or matrix of f32/abstract float
  bool is_bool() const;     // scalar or vector of bool
  int width() const { return kind == Kind::vec ? n : 1; }
};

Type scalar(Sc s);
Type vec(int n, Sc s);
Type mat(int c, int r);
Type array(const Type& e, std::uint32_t count);
Type ptr(const std::string& space, const Type& e, bool writable);
Type with_scalar(const Type& t, Sc s);  // same shape, other element

struct StructInfo {
  std::string name;                       // WGSL name
  std::string glsl;                       // emitted name
  std::vector<std::string> member_names;  // WGSL names
  std::vector<std::string> member_glsl;   // emitted names
  std::vector<Type> member_types;
  std::vector<std::uint32_t> align_attr;  // 0 = none
  std::vector<std::uint32_t> size_attr;   // 0 = none
};

enum class Rule : std::uint8_t { wgsl, std140, std430 };

struct Layout {
  std::uint32_t align = 0;
  std::uint32_t size = 0;
  std::string shape;  // every inner offset and stride, to compare two rules
};

// Layout of a host-shareable type; an empty shape with size 0 means the
// type is not host-shareable (bool, textures).
Layout layout(const Type& t, Rule rule, const std::vector<StructInfo>& structs);
// Member offsets of a struct under a rule.
std::vector<std::uint32_t> member_offsets(const StructInfo& s, Rule rule, const std::vector<StructInfo>& structs);

std::string wgsl_name(const Type& t, const std::vector<StructInfo>& structs);
std::string glsl_name(const Type& t, const std::vector<StructInfo>& structs);

}  // namespace quorl_gpu::wgsl::types

# Compiler launcher and linker: use what the machine has.
find_program(QUORL_CCACHE ccache)
if(QUORL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUORL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUORL_CCACHE})
endif()

find_program(QUORL_MOLD mold)
find_program(QUORL_LLD ld.lld)
if(QUORL_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(QUORL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Profilers, hang dumps and crash stages walk frame pointers; game arithmetic
# must keep every single/double step as written.
add_compile_options(
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
  -ffp-contract=off
  -Wall -Wextra)

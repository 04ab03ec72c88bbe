# Compiler launcher and linker: use what the machine has.
# The tests' precompiled header is cached only when ccache may be sloppy
# about its macros and time stamps.
find_program(QUORL_CCACHE ccache)
if(QUORL_CCACHE)
  set(QUORL_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${QUORL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QUORL_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUORL_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

# The game statics' linker-script fragment needs a linker that reads scripts
# (lld or GNU ld; mold does not).
find_program(QUORL_LLD ld.lld)
if(QUORL_LLD)
  add_link_options(-fuse-ld=lld)
endif()
set(QUORL_GSTATIC_LD ${PROJECT_SOURCE_DIR}/quorl_core/src/gstatic.ld)
add_link_options(-Wl,-T,${QUORL_GSTATIC_LD})

# Profilers, hang dumps and crash stages walk frame pointers; game arithmetic
# must keep every single/double step as written.
add_compile_options(
  -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer
  -ffp-contract=off
  -Wall -Wextra)

# Undefined behaviour stops the program at once. Code that faults on purpose
# (a test's division by zero or guard-page overrun) is marked
# __attribute__((no_sanitize("undefined"))), so the hardware fault it wants
# still comes and the test runs whole.
option(QUORL_UBSAN "Build with the undefined-behaviour sanitizer" OFF)
if(QUORL_UBSAN)
  add_compile_options(-fsanitize=undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=undefined)
endif()

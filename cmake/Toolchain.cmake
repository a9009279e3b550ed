# Linker, sanitizers and checkout-independent objects.

include(CheckLinkerFlag)

# lld links the large test and sanitizer programs several times faster than the default linker.
option(KARNWICK_LLD "Link with lld when the compiler can" ON)
if(KARNWICK_LLD)
  check_linker_flag(CXX -fuse-ld=lld KARNWICK_HAS_LLD)
  if(KARNWICK_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Sanitizers for every object and program, e.g. "address,undefined" or "thread". The sanitizer presets
# compile the engine without optimisation too (their build type's flags): it compiles in two thirds of
# the time and is checked the same, and the suites still run in a fraction of the budget.
set(KARNWICK_SANITIZE "" CACHE STRING "Sanitizers to build with (-fsanitize=...), empty for none")
if(KARNWICK_SANITIZE)
  add_compile_options(-fsanitize=${KARNWICK_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KARNWICK_SANITIZE})
  if(KARNWICK_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Objects name their sources relative to the checkout, so every checkout on a machine shares the
# compiler cache and the debug information does not depend on where the checkout lies.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Precompiled headers: the standard library headers that nearly every file includes, and the test and
# benchmark frameworks, are parsed once per target instead of once per compiler run. Only system headers
# go in, never the engine's own: editing an engine header rebuilds what includes it, as without them.
# Every file still includes what it uses; a build with -DKARNWICK_PCH=OFF (or -DKARNWICK_UNITY=OFF for
# quick rebuilds of one file) compiles each file as written.
#
# A target precompiles its own set (karnwick_precompile), or reuses another target's when its compile
# flags are the same (karnwick_precompile_reuse): the demo data writer and the fuzz seeds share the test
# program's, the benchmarks share the first benchmark's.

option(KARNWICK_PCH "Precompile the standard library and test framework headers" ON)

set(KARNWICK_PCH_STANDARD
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <functional> <limits> <map> <memory> <memory_resource> <mutex> <optional> <set> <span> <stdexcept>
    <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>)

# Without a time stamp in it, Clang's precompiled header does not make the compiler cache miss when it is
# rebuilt with the same content. The flag is Clang's own: other compilers (GCC) build without it.
function(karnwick_pch_without_timestamp target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# karnwick_precompile(<target> [header...]): the standard set and the given headers.
function(karnwick_precompile target)
  if(NOT KARNWICK_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${KARNWICK_PCH_STANDARD} ${ARGN})
  karnwick_pch_without_timestamp(${target})
endfunction()

# karnwick_precompile_reuse(<target> <from>): the precompiled header of <from>, whose flags must match.
function(karnwick_precompile_reuse target from)
  if(NOT KARNWICK_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
  karnwick_pch_without_timestamp(${target})
endfunction()

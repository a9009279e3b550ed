# Links every object of a static library into a program, not only the objects the program needs: a
# function defined in two objects of the library is then a link error.
function(karnwick_link_whole target library)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
endfunction()

# A test that such a link really fails: a library whose two objects define the same function, linked
# the same way, must not build. The probe is built by the test only, never by the default build.
function(karnwick_add_duplicate_definition_probe)
  set(dir ${CMAKE_BINARY_DIR}/duplicate_probe)
  file(WRITE ${dir}/first.cpp "int KarnwickProbeDefinedTwice() { return 1; }\n")
  file(WRITE ${dir}/second.cpp "int KarnwickProbeDefinedTwice() { return 2; }\n")
  file(WRITE ${dir}/main.cpp "int main() { return 0; }\n")
  add_library(karnwick_duplicate_probe_objects STATIC EXCLUDE_FROM_ALL ${dir}/first.cpp ${dir}/second.cpp)
  add_executable(karnwick_duplicate_probe EXCLUDE_FROM_ALL ${dir}/main.cpp)
  karnwick_link_whole(karnwick_duplicate_probe karnwick_duplicate_probe_objects)
  add_test(NAME EngineLink.DuplicateDefinitionFailsTheBuild
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target karnwick_duplicate_probe)
  set_tests_properties(EngineLink.DuplicateDefinitionFailsTheBuild PROPERTIES
    PASS_REGULAR_EXPRESSION "multiple definition of|duplicate symbol")
endfunction()

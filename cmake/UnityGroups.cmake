# Unity (jumbo) builds by folder: the sources of one folder are compiled together, a few files per
# compiler run, so headers are parsed and inline code is compiled once per group instead of once per
# file. Groups never mix folders, so two files can only meet if they sit side by side: helpers in
# anonymous namespaces need names unique within their folder. The groups follow the sorted file names,
# so a new file changes the groups of its own folder only.
#
# KARNWICK_UNITY=OFF compiles every file on its own (quicker rebuilds while editing one file).

option(KARNWICK_UNITY "Compile the sources of each folder together" ON)
set(KARNWICK_UNITY_FILES 8 CACHE STRING "Most source files compiled together in one unity group")

function(karnwick_unity_groups target)
  if(NOT KARNWICK_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)

  # Folder -> its sources (absolute, sorted).
  set(folders "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(folder_${key} "")
      cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name_${key})
    endif()
    list(APPEND folder_${key} ${path})
  endforeach()

  foreach(key IN LISTS folders)
    set(files ${folder_${key}})
    list(SORT files)
    list(LENGTH files count)
    # Even groups: ceil(count / limit) of them, sizes differing by at most one.
    math(EXPR groups "(${count} + ${KARNWICK_UNITY_FILES} - 1) / ${KARNWICK_UNITY_FILES}")
    string(MAKE_C_IDENTIFIER "${name_${key}}" group_name)
    set(index 0)
    foreach(file IN LISTS files)
      math(EXPR group "${index} * ${groups} / ${count}")
      set_property(SOURCE ${file} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group_name}_${group}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()

  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

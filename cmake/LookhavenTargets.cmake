# lh_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [ENV VAR=VALUE ...] [LABELS l])
# One test executable per unit, registered with CTest under its own name.
function(lh_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    LH_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LH_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LH_TEST=1;${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# lh_add_resource_item(<kind> <number> <file> [DEPENDS <target>...])
# Puts one item into Resource.so. kind is one of string html bitmap icon
# cursor menu animation layout; a string file is UTF-8 text whose one trailing
# line feed is dropped. A file made at build time names the target that makes
# it under DEPENDS. Usable in every folder added after resources/.
function(lh_add_resource_item kind number file)
  cmake_parse_arguments(R "" "" "DEPENDS" ${ARGN})
  set(kinds string html bitmap icon cursor menu animation layout)
  if(NOT TARGET Resource)
    message(FATAL_ERROR "lh_add_resource_item(${kind} ${number}): resources/ is not configured yet")
  endif()
  if(NOT kind IN_LIST kinds)
    message(FATAL_ERROR "lh_add_resource_item: unknown kind '${kind}' (one of ${kinds})")
  endif()
  if(NOT number MATCHES "^[0-9]+$" OR number GREATER 65535)
    message(FATAL_ERROR "lh_add_resource_item(${kind}): '${number}' is not a resource number")
  endif()
  math(EXPR number "${number}")  # "007" and "7" are the same item
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_property(owner TARGET Resource PROPERTY "LH_RESOURCE_${kind}_${number}")
  if(owner)
    message(FATAL_ERROR "Resource ${kind} ${number} comes from both ${owner} and ${file}")
  endif()
  set_property(TARGET Resource PROPERTY "LH_RESOURCE_${kind}_${number}" "${file}")
  set_property(TARGET Resource APPEND PROPERTY LH_RESOURCE_ITEMS "${kind} ${number} ${file}")
  set_property(TARGET Resource APPEND PROPERTY LH_RESOURCE_FILES "${file}")
  if(R_DEPENDS)
    add_dependencies(Resource ${R_DEPENDS})
  endif()
endfunction()

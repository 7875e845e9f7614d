# Helpers shared by every subsystem's CMakeLists.txt.

# sayloft_library(NAME DEPS dep... [SOURCES extra...] [EXCLUDE file...]): a static library
# from every .cpp/.h in the calling folder (not its subfolders), so adding a file needs no
# CMake edit. EXCLUDE names files of the folder that belong elsewhere (an executable's main).
function(sayloft_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c"
                                   "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(_x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _src "${CMAKE_CURRENT_SOURCE_DIR}/${_x}")
  endforeach()
  add_library(${name} STATIC ${_src} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  sayloft_rerun_moc_on_new_headers(${name} "${_src}")
endfunction()

# A header added after the first build must re-run moc: when the file list changes,
# drop the autogen time stamp so that ninja runs moc again.
function(sayloft_rerun_moc_on_new_headers name files)
  set(_list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt")
  set(_old "")
  if(EXISTS "${_list_file}")
    file(READ "${_list_file}" _old)
  endif()
  if(NOT _old STREQUAL "${files}")
    file(WRITE "${_list_file}" "${files}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp")
  endif()
endfunction()

# sayloft_test(NAME LABEL label SOURCES a.cpp ... DEPS lib ... [ENV VAR=value ...] [TIMEOUT s] [NO_MAIN])
# A GoogleTest executable registered with CTest under the given label. NO_MAIN: the test
# brings its own main() (for example to set up Qt WebEngine before the application).
function(sayloft_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "LABEL;TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} sayloft_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE sayloft_testmain)
  endif()
  target_compile_definitions(${name} PRIVATE
    SAYLOFT_TEST_DATA_DIR="${CMAKE_BINARY_DIR}/testdata"
    SAYLOFT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    SAYLOFT_SILERO_MODEL="${SAYLOFT_SILERO_MODEL}")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
  if(TARGET sayloft_fixtures)
    add_dependencies(${name} sayloft_fixtures)
  endif()
endfunction()

# Helpers that every folder uses for its target and its tests.
include(GoogleTest)

# Project code builds warning-clean at this level; third-party headers come in
# through imported (SYSTEM) targets and are not checked.
function(quon_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12 at -O2 reports -Wrestrict inside libstdc++'s std::string
  # concatenation ("literal" + std::string) where no overlap can happen
  # (GCC bug 105329, fixed in 13); the warning says nothing about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# quon_library(<name> SOURCES <file>... [DEPENDS <target>...] [PRIVATE_DEPENDS <target>...])
# A static library whose public headers live in the folder's include/.
function(quon_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  quon_warnings(${name})
endfunction()

# quon_executable(<name> OUTPUT <file name> SOURCES <file>... [DEPENDS <target>...] [TOOL])
# The binary lands in this folder's build directory (build/app/quon-plenthor).
# A TOOL lands in build/tools/ instead (build/tools/quon-html from tools/html/):
# its own folder's build directory would otherwise take the binary's path.
function(quon_executable name)
  cmake_parse_arguments(ARG "TOOL" "OUTPUT" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  if(ARG_OUTPUT)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT})
  endif()
  if(ARG_TOOL)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endif()
  quon_warnings(${name})
endfunction()

# quon_test(<name> SOURCES <file>... [DEPENDS <target>...] [TIMEOUT <seconds>] [NO_MAIN])
# A GoogleTest binary; each test case becomes one ctest test, so `ctest -j`
# spreads them over the cores. TIMEOUT (default 120 s) is per test case and is
# meant as a generous bound under the sanitizer build, never as a speed target.
function(quon_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  if(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  quon_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
endfunction()

# The Windows build's tests, run under Wine through cmake/wine_run.sh (the build's
# CMAKE_CROSSCOMPILING_EMULATOR): the unit tests of what builds for Windows so far, and the
# comparison of its listing lines with the Linux build's. Included from CMakeLists.txt, after
# tavrok_portable.

# GoogleTest from its sources, built here by the cross compiler (Debian's googletest package puts
# them in /usr/src/googletest; no package holds it built for Windows).
set(TAVROK_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built with the Windows build (Debian: the googletest package)")
if(NOT EXISTS ${TAVROK_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "no GoogleTest sources in ${TAVROK_GOOGLETEST_SOURCE}: install Debian's "
        "googletest package, or set TAVROK_GOOGLETEST_SOURCE")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
include(GoogleTest)
add_subdirectory(${TAVROK_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main gmock gmock_main)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
endforeach()

# Every test runs in a pinned environment, as on Linux (tests/CMakeLists.txt).
set(tavrok_test_environment "LC_ALL=C.UTF-8;LANG=C.UTF-8")

# The Wine folder, made once before any test that runs a program under Wine: Wine makes a missing
# folder on first use, and tests run side by side would race to make it.
add_test(NAME windows.wine_folder COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(windows.wine_folder PROPERTIES FIXTURES_SETUP wine_folder TIMEOUT 120
    LABELS windows ENVIRONMENT "${tavrok_test_environment}")

# The unit tests of the rooms and files in tavrok_portable: one file of tests/unit/ per entry
# here. A test file joins once everything it tests builds for Windows.
set(tavrok_portable_tests
    fatal_error_test
    command_line_test
    field_template_test
    geodesy_test
    national_grid_reference_test
    number_text_test)
set(unit_sources)
foreach(name ${tavrok_portable_tests})
    list(APPEND unit_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/${name}.cpp)
endforeach()
add_executable(tavrok_tests ${unit_sources})
target_link_libraries(tavrok_tests PRIVATE tavrok_portable GTest::gtest GTest::gtest_main
    GTest::gmock)
target_compile_definitions(tavrok_tests PRIVATE TAVROK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The tests are read from the sources at configure time, so that no Windows program runs while the
# build is made; each test is then one run under Wine.
gtest_add_tests(TARGET tavrok_tests SOURCES ${unit_sources} TEST_LIST tavrok_unit_tests)
set_tests_properties(${tavrok_unit_tests} PROPERTIES LABELS unit TIMEOUT 120
    FIXTURES_REQUIRED wine_folder ENVIRONMENT "${tavrok_test_environment}")

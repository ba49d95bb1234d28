# The Windows build's tests, run under Wine through cmake/wine_run.sh (the build's
# CMAKE_CROSSCOMPILING_EMULATOR): the unit tests of what builds for Windows so far, and the
# comparison of its listing lines with the Linux build's, and the end-to-end tests that concern no
# Linux facility. Included from CMakeLists.txt, after tavrok_portable.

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

# The Wine folder, made once before any test that runs a program under Wine (Wine makes a missing
# folder on first use, and tests run side by side would race to make it), and its Wine server,
# started there for the tests and ended after them (cmake/wine_run.sh).
add_test(NAME windows.wine_start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
add_test(NAME windows.wine_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineserver -k)
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(windows.wine_start windows.wine_stop PROPERTIES TIMEOUT 120 LABELS windows
    ENVIRONMENT "${tavrok_test_environment}")

# The unit tests that concern no Linux facility (pipes, terminals, child processes, signals,
# descriptors): one file of tests/unit/ per entry here.
set(tavrok_portable_tests
    batch_record_test
    circular_test
    command_line_test
    control_points_test
    fatal_error_test
    field_template_test
    geodesy_test
    interactive_entry_test
    listing_line_test
    native_console_test
    national_grid_reference_test
    number_text_test
    panels_test
    screen_test
    typed_line_test
    usage_test)
set(unit_sources)
foreach(name ${tavrok_portable_tests})
    list(APPEND unit_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/${name}.cpp)
endforeach()
# And the Windows side's own: its error codes, names in UTF-16, numbers for handles, identities.
list(APPEND unit_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/windows_side_test.cpp)
add_executable(tavrok_tests ${unit_sources})
target_link_libraries(tavrok_tests PRIVATE tavrok_portable GTest::gtest GTest::gtest_main
    GTest::gmock)
target_compile_definitions(tavrok_tests PRIVATE TAVROK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The tests are read from the sources at configure time (TEST and TEST_F; a parameterised test
# would need gtest_discover_tests), so that no Windows program runs while the build is made nor
# before the Wine folder is there; each test is then one run under Wine. On 15 cores the tests of
# the preset take 2.8 s so, as one test for the whole program or read from it when ctest starts.
gtest_add_tests(TARGET tavrok_tests SOURCES ${unit_sources} TEST_LIST tavrok_unit_tests)
set_tests_properties(${tavrok_unit_tests} PROPERTIES LABELS unit TIMEOUT 120
    FIXTURES_REQUIRED wine ENVIRONMENT "${tavrok_test_environment}")

# Every program of the build needs no DLL beyond Windows' own.
add_test(NAME windows.no_dll COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_dlls.sh
    ${CMAKE_OBJDUMP} $<TARGET_FILE:tavrok> $<TARGET_FILE:tavrok_tests> $<TARGET_FILE:listing_table>)
set_tests_properties(windows.no_dll PROPERTIES LABELS windows TIMEOUT 60
    ENVIRONMENT "${tavrok_test_environment}")

# The fuzz targets of the number rule and of the templates replay their saved inputs, as on Linux
# (fuzz/CMakeLists.txt).
foreach(name fuzz_number_text fuzz_template)
    add_executable(${name} fuzz/${name}.cpp fuzz/replay_main.cpp)
    target_link_libraries(${name} PRIVATE tavrok_portable)
    add_test(NAME replay.${name} COMMAND ${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(replay.${name} PROPERTIES LABELS replay TIMEOUT 120
        FIXTURES_REQUIRED wine ENVIRONMENT "${tavrok_test_environment}")
endforeach()

# The same bytes: listing_table (tests/same_bytes/) lists the same records here and in a Linux
# build, and compare.sh compares the two listings byte for byte.
add_executable(listing_table tests/same_bytes/listing_table.cpp)
target_link_libraries(listing_table PRIVATE tavrok_portable)

# The Linux build's listing_table to compare with: by default built here (in linux/, with the build
# machine's own compiler and the Linux build's dependencies) from the same sources, so that the two
# never come from different versions of the program.
set(TAVROK_LINUX_LISTING_TABLE "" CACHE FILEPATH
    "A Linux build's listing_table (tests/listing_table); empty: one is built here")
if(TAVROK_LINUX_LISTING_TABLE)
    set(linux_listing_table ${TAVROK_LINUX_LISTING_TABLE})
    # That build's screen_cells, beside it, reads the panel's cells back for the tests in tmux.
    get_filename_component(linux_tests ${TAVROK_LINUX_LISTING_TABLE} DIRECTORY)
    set(linux_screen_cells ${linux_tests}/screen_cells)
else()
    include(ExternalProject)
    set(linux_listing_table ${CMAKE_CURRENT_BINARY_DIR}/linux/tests/listing_table)
    set(linux_screen_cells ${CMAKE_CURRENT_BINARY_DIR}/linux/tests/screen_cells)
    ExternalProject_Add(linux_listing_table
        SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
        BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/linux
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DTAVROK_BENCH=OFF
            -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target listing_table screen_cells
        BUILD_BYPRODUCTS ${linux_listing_table} ${linux_screen_cells}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        USES_TERMINAL_BUILD ON)
endif()

# Each script takes the tool's command last: under Wine, the emulator's words before the program.
# The shipped example positions give the golden results file, under Wine as on Linux.
add_test(NAME same_bytes.example COMMAND bash
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/same_bytes/check_example.sh ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/scratch/same_bytes_example
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:listing_table>)
# 200,000 records from a seed, over and around Great Britain and at the number rule's edges, and
# the table of edges (edges.txt), listed by both builds.
add_test(NAME same_bytes.compare COMMAND bash
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/same_bytes/compare.sh 20251104 200000
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/same_bytes/edges.txt
    ${CMAKE_CURRENT_BINARY_DIR}/scratch/same_bytes_compare ${linux_listing_table}
    ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:listing_table>)
set_tests_properties(same_bytes.example same_bytes.compare PROPERTIES LABELS same_bytes
    TIMEOUT 600 FIXTURES_REQUIRED wine ENVIRONMENT "${tavrok_test_environment}")

# The end-to-end tests of batch mode, the printer, the fatal report and the messages: the Linux
# harness (tests/e2e/lib.sh) drives tavrok.exe under Wine through a command of the build's own, and
# the cases that need what only the Linux build has here (a terminal in tmux, FIFOs, signals sent
# to the program's process) are left out (on_linux).
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine CONTENT "#!/bin/sh
exec ${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine_run.sh ${CMAKE_CURRENT_BINARY_DIR}/wine $<TARGET_FILE:tavrok> \"$@\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
foreach(name test_batch test_command_line test_usage test_overflow test_record_line test_printer)
    add_test(NAME e2e.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/${name}.sh)
    set_tests_properties(e2e.${name} PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
        ENVIRONMENT "${tavrok_test_environment};TAVROK_TARGET=windows;TAVROK_BIN=${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine;TAVROK_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};TAVROK_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch/e2e")
endforeach()

# Lines as their records come from a slow pipe on standard input (a pipe of this system, which
# Windows calls cannot look into), on one thread and on many.
add_test(NAME e2e.test_streams COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/test_streams.sh)
set_tests_properties(e2e.test_streams PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "${tavrok_test_environment};TAVROK_TARGET=windows;TAVROK_BIN=${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine;TAVROK_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};TAVROK_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch/e2e")

# The panel in a console, typed at in a tmux pane as on Linux: the same scripts, with tavrok.exe
# under Wine in the pane (lib.sh says where Wine's console differs from Windows' and how the cases
# step round it). Label console, to time them alone.
foreach(name test_terminal)
    add_test(NAME e2e.${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/${name}.sh)
    set_tests_properties(e2e.${name} PROPERTIES LABELS "e2e;console" TIMEOUT 300
        FIXTURES_REQUIRED wine
        ENVIRONMENT "${tavrok_test_environment};TAVROK_TARGET=windows;TAVROK_BIN=${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine;TAVROK_EXE=$<TARGET_FILE:tavrok>;TAVROK_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};TAVROK_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch/e2e;SCREEN_CELLS=${linux_screen_cells}")
endforeach()

# Where tavrok.exe looks for PROJ's DLL (no real PROJ builds here for Windows): a DLL named as
# PROJ's, without its functions, in the current folder and beside the program.
add_library(fake_proj MODULE tests/windows/fake_proj.cpp)
set_target_properties(fake_proj PROPERTIES PREFIX "" OUTPUT_NAME proj_9_1
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/not-proj)
add_test(NAME e2e.test_proj_dll COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/test_proj_dll.sh)
set_tests_properties(e2e.test_proj_dll PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "${tavrok_test_environment};TAVROK_TARGET=windows;TAVROK_BIN=${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine;TAVROK_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};TAVROK_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch/e2e;TAVROK_WINE_RUN=${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine_run.sh ${CMAKE_CURRENT_BINARY_DIR}/wine;TAVROK_EXE=$<TARGET_FILE:tavrok>;FAKE_PROJ=$<TARGET_FILE:fake_proj>")

# Files the Windows way: reserved names, names found whatever their case, a hard link made by
# mklink, one run per results file and the error codes.
add_test(NAME e2e.test_files COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/test_files.sh)
set_tests_properties(e2e.test_files PROPERTIES LABELS e2e TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "${tavrok_test_environment};TAVROK_TARGET=windows;TAVROK_BIN=${CMAKE_CURRENT_BINARY_DIR}/tavrok-under-wine;TAVROK_SOURCE=${CMAKE_CURRENT_SOURCE_DIR};TAVROK_SCRATCH=${CMAKE_CURRENT_BINARY_DIR}/scratch/e2e;TAVROK_WINE_RUN=${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine_run.sh ${CMAKE_CURRENT_BINARY_DIR}/wine")

# The release zip (cpack -G ZIP): its files, their CR LF, and its program converting the examples.
add_test(NAME windows.zip COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/check_zip.sh
    ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_VERSION} ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_BINARY_DIR}/scratch/zip ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows.zip PROPERTIES LABELS windows TIMEOUT 300 FIXTURES_REQUIRED wine
    ENVIRONMENT "${tavrok_test_environment}")

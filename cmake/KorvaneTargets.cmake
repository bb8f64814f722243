# Helpers that keep one static library per folder and one test program per test file.

# korvane_folder_library(<target> [DEPS <targets>...] [PKG <pkg-config imported targets>...])
# Every .cpp directly in the calling folder belongs to the library.
function(korvane_folder_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# korvane_folder_tests(<folder under tests/> DEPS <targets>... [WINDOW_ENV <NAME=value>...])
# One GoogleTest program per .cpp file, so a test file can be built and run on its own.
# A test file that includes tests/support/XScreen.h is a window test: it links Xlib and XTest, and
# each of its tests runs on an X display of its own (a new Xvfb per test, so they run in parallel
# and none depends on another), with the WINDOW_ENV entries added to its environment.
function(korvane_folder_tests folder)
    cmake_parse_arguments(ARG "" "" "DEPS;WINDOW_ENV" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*_test.cpp")
    string(REPLACE "/" "_" prefix "${folder}")
    foreach(src ${sources})
        get_filename_component(name "${src}" NAME_WE)
        set(exe "test_${prefix}_${name}")
        add_executable(${exe} "${src}")
        target_link_libraries(${exe} PRIVATE ${ARG_DEPS} korvane_test_support GTest::gtest GTest::gmock GTest::gtest_main)
        file(READ "${src}" text)
        string(FIND "${text}" "tests/support/XScreen.h" window)
        if(NOT window EQUAL -1)
            target_link_libraries(${exe} PRIVATE PkgConfig::XTEST)
            set(launcher sh "${PROJECT_SOURCE_DIR}/tests/support/with_xvfb.sh")
            if(ARG_WINDOW_ENV)
                list(APPEND launcher env ${ARG_WINDOW_ENV})
            endif()
            # The test discovery runs through it too: the same command lists and runs the tests.
            set_property(TARGET ${exe} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
        endif()
        gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "KORVANE_RESOURCES=${KORVANE_BUILD_RESOURCES}")
    endforeach()
endfunction()

# korvane_benchmark(<name> <source> DEPS <targets>...)
function(korvane_benchmark name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(bench_${name} "${source}")
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# korvane_fuzzer(<name> <source> DEPS <targets>...)
# With clang and KORVANE_LIBFUZZER the target is a libFuzzer program; otherwise a replay program
# that feeds every file of fuzz/corpus/<name>/ to the entry point, run as a test.
function(korvane_fuzzer name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(KORVANE_LIBFUZZER)
        add_executable(fuzz_${name} "${source}")
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(fuzz_${name} "${source}" "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
    endif()
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    if(KORVANE_BUILD_TESTS AND NOT KORVANE_LIBFUZZER)
        add_test(NAME fuzz_replay_${name}
                 COMMAND fuzz_${name} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
    endif()
endfunction()

# The README's figure for the files a first build of the program compiles is a floor ("over N
# files"), which stays true as files are added, and the program's objects reach it.
# Run as: cmake -DREADME=<README.md> -DOBJECTS=<count> -P readme_build_figure.cmake
file(READ "${README}" text)
string(REGEX MATCH "first build compiles[ \n]+over[ \n]+([0-9]+)[ \n]+files" found "${text}")
if(NOT found)
    message(FATAL_ERROR "The README gives no floor for the files the first build compiles "
                        "(\"The first build compiles over N files\").")
endif()
set(floor ${CMAKE_MATCH_1})
if(floor GREATER OBJECTS)
    message(FATAL_ERROR "The README says over ${floor} files; the first build compiles ${OBJECTS}.")
endif()
message(STATUS "The README says over ${floor} files; the first build compiles ${OBJECTS}.")

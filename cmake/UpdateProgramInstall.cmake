# korvane_install_update_program(<target> DIR <folder under Update> NAME <file name>
#                                REAL_FIRMWARE <true|false>)
# Installs an update program where the suite's update launcher looks for it
# (share/korvane/Update/<folder>/<name>), but only when it carries real firmware: a program with a
# made-up image is never put where a real keyboard's firmware report would start it. Without
# real firmware nothing is installed there, and the launcher finds nothing to start.
function(korvane_install_update_program target)
    cmake_parse_arguments(ARG "" "DIR;NAME;REAL_FIRMWARE" "" ${ARGN})
    if(ARG_REAL_FIRMWARE)
        install(PROGRAMS $<TARGET_FILE:${target}>
                DESTINATION share/korvane/Update/${ARG_DIR}
                RENAME ${ARG_NAME})
    endif()
endfunction()

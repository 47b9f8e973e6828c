# The controllers, each an experiment's program. An experiment's folder (vehicles/, arc/,
# ...) holds its sources and a CMakeLists.txt that adds each of its programs with
# pucksim_add_controller; the build finds the folder by that call alone, and the runner's
# table of experiments (runner/experiments.cpp) is checked against what the build makes.

# Every controller, for the targets that need them all built (tests, benchmarks).
add_custom_target(pucksim_controllers)

# pucksim_add_controller(NAME SOURCES... [SPARE])
#   One controller program: its sources, the toolkit and the controller API only.
#   SPARE also links the toolkit's timer, table lookup and compass bearing.
function(pucksim_add_controller name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SPARE" "" "")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE toolkit pucksim_controller_api pucksim_options)
    if(arg_SPARE)
        target_link_libraries(${name} PRIVATE toolkit_spare)
    endif()
    set_property(GLOBAL APPEND PROPERTY PUCKSIM_CONTROLLERS ${name})
    add_dependencies(pucksim_controllers ${name})
    install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

# pucksim_add_controller_folders(): adds every folder of the project whose CMakeLists.txt
# calls pucksim_add_controller at the start of a line, in the order of their names.
function(pucksim_add_controller_folders)
    file(GLOB lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list ${lists})
        file(STRINGS ${list} adds REGEX "^pucksim_add_controller\\(")
        if(adds)
            get_filename_component(folder ${list} DIRECTORY)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()

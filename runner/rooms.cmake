# pucksim_runner_room(NAME SOURCES... [USES LIBRARIES...])
#   The library pucksim_runner_NAME of the folder NAME/: its sources, and the rooms and
#   libraries it may use, whose headers are its only others. Its headers are seen from
#   outside as "NAME/header.hpp" through a directory that holds NAME/ alone.
function(pucksim_runner_room name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
    set(target pucksim_runner_${name})
    add_library(${target} STATIC ${arg_UNPARSED_ARGUMENTS})
    set(seen ${CMAKE_BINARY_DIR}/runner-rooms/${name})
    file(MAKE_DIRECTORY ${seen})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${seen}/${name} SYMBOLIC)
    target_link_libraries(${target} PUBLIC ${arg_USES} PRIVATE pucksim_options)
    # Every header compiled alone as its includers see it: one that includes against the
    # direction, or leans on what its includer included first, fails the build.
    file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
    list(TRANSFORM headers PREPEND ${seen}/${name}/)
    target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${seen} FILES ${headers})
    set_target_properties(${target} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
    set_property(GLOBAL APPEND PROPERTY PUCKSIM_RUNNER_ROOMS ${target})
endfunction()

# pucksim_runner_checks(TARGET): TARGET built only once every room's headers are checked;
# the sanitized and fuzzing trees build the same headers, and leave the check to the others.
function(pucksim_runner_checks target)
    if(PUCKSIM_SANITIZE OR PUCKSIM_FUZZ)
        return()
    endif()
    get_property(rooms GLOBAL PROPERTY PUCKSIM_RUNNER_ROOMS)
    foreach(room ${rooms})
        add_dependencies(${target} ${room}_verify_interface_header_sets)
    endforeach()
endfunction()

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
    install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()

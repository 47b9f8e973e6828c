# The web build (emcmake cmake, see web/build.sh): the platform, the toolkit and the
# controllers as they are, Enki compiled from its source, and the run page's data made by
# the runner's own code; each program a module that runs in a Web Worker or under Node.
set(PUCKSIM_ENKI_SOURCE "" CACHE PATH "Enki's source tree (the one holding enki/PhysicalEngine.cpp)")
if(NOT EXISTS "${PUCKSIM_ENKI_SOURCE}/enki/PhysicalEngine.cpp")
    message(FATAL_ERROR "PUCKSIM_ENKI_SOURCE='${PUCKSIM_ENKI_SOURCE}' holds no Enki source")
endif()

# Exceptions are off by default in this compiler; the platform reports bad input by them.
target_compile_options(pucksim_options INTERFACE -fwasm-exceptions)
target_link_options(pucksim_options INTERFACE -fwasm-exceptions)

# Only what the platform uses of Enki: the engine and the differential-wheeled robot.
add_library(enki STATIC
    ${PUCKSIM_ENKI_SOURCE}/enki/Geometry.cpp
    ${PUCKSIM_ENKI_SOURCE}/enki/Types.cpp
    ${PUCKSIM_ENKI_SOURCE}/enki/PhysicalEngine.cpp
    ${PUCKSIM_ENKI_SOURCE}/enki/BluetoothBase.cpp
    ${PUCKSIM_ENKI_SOURCE}/enki/robots/DifferentialWheeled.cpp)
target_include_directories(enki SYSTEM PUBLIC ${PUCKSIM_ENKI_SOURCE})
target_compile_options(enki PRIVATE -O2 -ffp-contract=off -fwasm-exceptions -w)

# zlib, which packs a long run's page, likewise from its source: what deflate needs.
set(PUCKSIM_ZLIB_SOURCE "" CACHE PATH "zlib's source tree (the one holding deflate.c)")
if(NOT EXISTS "${PUCKSIM_ZLIB_SOURCE}/deflate.c")
    message(FATAL_ERROR "PUCKSIM_ZLIB_SOURCE='${PUCKSIM_ZLIB_SOURCE}' holds no zlib source")
endif()
enable_language(C)
add_library(zlib STATIC ${PUCKSIM_ZLIB_SOURCE}/adler32.c ${PUCKSIM_ZLIB_SOURCE}/crc32.c
    ${PUCKSIM_ZLIB_SOURCE}/deflate.c ${PUCKSIM_ZLIB_SOURCE}/trees.c ${PUCKSIM_ZLIB_SOURCE}/zutil.c)
target_include_directories(zlib SYSTEM PUBLIC ${PUCKSIM_ZLIB_SOURCE})
target_compile_options(zlib PRIVATE -O2 -w)

# Header-only libraries of the host, seen alone (not the host's C library beside them).
set(host_headers ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${host_headers})
file(CREATE_LINK /usr/include/nlohmann ${host_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/stb ${host_headers}/stb SYMBOLIC)
file(CREATE_LINK /usr/include/fast_float ${host_headers}/fast_float SYMBOLIC)
# The platform's from_chars reads numbers by fast_float here (pucksim/portable.hpp).
target_include_directories(pucksim_options SYSTEM INTERFACE ${host_headers})

add_library(pucksim_host_headers INTERFACE)
target_include_directories(pucksim_host_headers SYSTEM INTERFACE ${host_headers})

add_subdirectory(platform)
target_sources(pucksim_platform PRIVATE web/lab_stubs.cpp)
# The world reader decodes floor textures with stb_image.
target_include_directories(pucksim_platform SYSTEM PRIVATE ${host_headers})
add_subdirectory(toolkit)
# The experiments' folders, found as the native build finds them (cmake/controllers.cmake).
pucksim_add_controller_folders()

# A program as a module: one file (the wasm inside, so that a page from file:// loads
# it), a factory PucksimProgram(settings) per instance, and its files in memory.
set(module_options
    -sMODULARIZE=1 -sEXPORT_NAME=PucksimProgram -sSINGLE_FILE=1 -sENVIRONMENT=web,worker,node
    -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,callMain)
get_property(controllers GLOBAL PROPERTY PUCKSIM_CONTROLLERS)
foreach(controller ${controllers})
    target_link_options(${controller} PRIVATE ${module_options})
endforeach()

# The library alone, for a controller the page runs itself (Python): every call of the C
# API exported, by the list the library defines them from.
file(STRINGS ${PROJECT_SOURCE_DIR}/platform/src/api/calls.def call_rows REGEX "^PUCKSIM_(CALL|OWN)\\(")
list(TRANSFORM call_rows REPLACE "^PUCKSIM_[A-Z]+\\([^,]+, *([a-z0-9_]+),.*$" "_\\1")
list(JOIN call_rows "," call_exports)
add_executable(controller_library web/controller_library.cpp)
target_link_libraries(controller_library PRIVATE Controller pucksim_options)
target_link_options(controller_library PRIVATE ${module_options}
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_pucksim_lab_end,${call_exports})

# The run page's data, from the runner's own code: its rooms as the native build lists them
# (runner/), those a run's summary and page take (the runner's child processes and its lock
# are compiled in, never started).
add_subdirectory(runner)
add_executable(page_data web/page_data.cpp)
target_link_libraries(page_data PRIVATE pucksim_runner_run pucksim_options)
# The runner's child processes (prctl, the keeper of children) are linked in but never
# started here; a symbol missing otherwise aborts the run that reaches it, with a message.
target_link_options(page_data PRIVATE ${module_options} -sERROR_ON_UNDEFINED_SYMBOLS=0)

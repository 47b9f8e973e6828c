# Compiles through ccache where it is installed, unless a launcher was given
# (-DCMAKE_CXX_COMPILER_LAUNCHER= turns it off). Paths under the source tree are hashed
# relative to it and the working directory not at all, so that another clone of the same
# sources (a CI checkout) reuses what this one compiled; the price is that an object taken
# from the cache names the directory of the clone that compiled it in its debug info.
find_program(PUCKSIM_CCACHE ccache)
if(PUCKSIM_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${PUCKSIM_CCACHE})
endif()

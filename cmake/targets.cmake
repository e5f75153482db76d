# Sets <variable> to the C++ sources in and below the given folders.
function(jedecflash_sources variable)
    list(TRANSFORM ARGN APPEND "/*.cpp" OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# Adds a library that a host can load, made of every module of the given layers. It exports the
# names in exports.map and keeps its C++ runtime and its operator new to itself. A LINKABLE one can
# also be linked to, and on Linux carries the project's major version in its soname.
function(jedecflash_add_service_library name)
    cmake_parse_arguments(arg "LINKABLE" "" "LAYERS;SOURCES" ${ARGN})
    if(arg_LINKABLE)
        add_library(${name} SHARED ${arg_SOURCES})
        set_target_properties(${name} PROPERTIES
            VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    else()
        add_library(${name} MODULE ${arg_SOURCES})
    endif()
    foreach(layer IN LISTS arg_LAYERS ITEMS jedecflash_shared jedecflash_platform)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:${layer}>)
        target_link_libraries(${name} PRIVATE ${layer})
    endforeach()
    target_link_libraries(${name} PRIVATE jedecflash_operator_new)
    if(WIN32)
        set_target_properties(${name} PROPERTIES PREFIX "")
    else()
        set(exports "${PROJECT_SOURCE_DIR}/cmake/exports.map")
        target_link_options(${name} PRIVATE
            -static-libstdc++ "LINKER:--version-script=${exports}" "LINKER:--no-undefined")
        set_target_properties(${name} PROPERTIES LINK_DEPENDS "${exports}")
    endif()
endfunction()

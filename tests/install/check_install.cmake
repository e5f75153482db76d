cmake_minimum_required(VERSION 3.25)
# Installs BUILD_DIR into a fresh prefix under the loosest umask, then builds a host against what is
# there and runs it. CONSUMER says how the host's build finds the library:
#   c          a C compiler named at the installed header and library, and the installed modes
#   cmake      find_package(jedecflash CONFIG) and the imported target
#   pkgconfig  pkg-config and the installed jedecflash.pc
set(prefix "${BUILD_DIR}/tests/installed-${CONSUMER}")
file(REMOVE_RECURSE "${prefix}")
set(CMAKE_EXECUTE_PROCESS_COMMAND_ECHO STDOUT)
execute_process(COMMAND sh -c "umask 000 && exec \"$0\" --install \"$1\" --prefix \"$2\""
    "${CMAKE_COMMAND}" "${BUILD_DIR}" "${prefix}" COMMAND_ERROR_IS_FATAL ANY)

set(database "${prefix}/share/jedecflash/flash/flash_chips_jedec.odb")
if(NOT EXISTS "${database}")
    message(FATAL_ERROR "the example chip database was not installed")
endif()
file(STRINGS "${prefix}/include/jedecflash.h" numbers
    REGEX "^#define JEDECFLASH_VERSION_(MAJOR|MINOR|PATCH) ")
string(REGEX REPLACE "[^;]* ([0-9]+)" "\\1" numbers "${numbers}")
list(JOIN numbers . version)
list(GET numbers 0 major)

if(EMULATOR)
    set(library "${prefix}/bin/jedecflash.dll")
else()
    set(library "${prefix}/lib/libjedecflash.so")
endif()
if(NOT EXISTS "${library}")
    message(FATAL_ERROR "${library} was not installed")
endif()

if(CONSUMER STREQUAL "c")
    # Readable by all, writable by the owner alone; no folder open to others.
    file(GLOB_RECURSE installed LIST_DIRECTORIES true "${prefix}/*")
    foreach(path IN LISTS installed)
        if(IS_SYMLINK "${path}")
            continue()
        endif()
        execute_process(COMMAND stat -c %a "${path}" OUTPUT_VARIABLE mode
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        # Systems differ on whether a shared library is executable.
        if(IS_DIRECTORY "${path}")
            set(expected 755)
        elseif(path MATCHES "(\\.dll|\\.so\\.[0-9.]+)$")
            set(expected 755 644)
        else()
            set(expected 644)
        endif()
        if(NOT mode IN_LIST expected)
            message(FATAL_ERROR "${path} was installed with mode ${mode}, not ${expected}")
        endif()
    endforeach()

    # Beside the library, where Windows looks for it.
    cmake_path(REPLACE_FILENAME library plain_c_host.exe OUTPUT_VARIABLE program)
    if(NOT EMULATOR)
        set(rpath "-Wl,-rpath,${prefix}/lib")
    endif()
    execute_process(COMMAND "${C_COMPILER}" -std=c99 -pedantic-errors -Wall -Wextra -Werror
        "-I${prefix}/include" "${CMAKE_CURRENT_LIST_DIR}/plain_c_host.c" "${library}" ${rpath}
        -o "${program}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${EMULATOR} "${program}" "${library}" COMMAND_ERROR_IS_FATAL ANY)

elseif(CONSUMER STREQUAL "cmake")
    set(consumer_build "${prefix}-build")
    file(REMOVE_RECURSE "${consumer_build}")
    if(EMULATOR)
        # Built beside the DLL, where Windows looks for it. The toolchain looks for packages
        # only below its own root, so the package's folder is named.
        set(cross "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}"
            "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${prefix}/bin"
            "-Djedecflash_DIR=${prefix}/lib/cmake/jedecflash")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer"
        -B "${consumer_build}" -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}"
        "-DEXPECTED_DATABASE_DIR=${prefix}/share/jedecflash" ${cross} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${consumer_build}"
        COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE program "${consumer_build}/linked_host" "${prefix}/bin/linked_host.exe")
    execute_process(COMMAND ${EMULATOR} "${program}" COMMAND_ERROR_IS_FATAL ANY)

elseif(CONSUMER STREQUAL "pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
    foreach(query modversion cflags libs variable=databasedir)
        execute_process(COMMAND pkg-config --${query} jedecflash OUTPUT_VARIABLE answer
            OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX REPLACE "[=-]" "_" query "${query}")
        separate_arguments(pc_${query} UNIX_COMMAND "${answer}")
    endforeach()
    if(NOT EXISTS "${pc_variable_databasedir}/flash/flash_chips_jedec.odb")
        message(FATAL_ERROR "jedecflash.pc names ${pc_variable_databasedir} as the database")
    endif()
    set(program "${prefix}-linked_host")
    execute_process(COMMAND "${C_COMPILER}" -std=c99 -pedantic-errors -Wall -Wextra -Werror
        "-DPACKAGE_VERSION=\"${pc_modversion}\"" ${pc_cflags}
        "${CMAKE_CURRENT_LIST_DIR}/consumer/linked_host.c" ${pc_libs} -o "${program}"
        COMMAND_ERROR_IS_FATAL ANY)

    # The host asks for the soname, a link to the real file, as the development link is.
    execute_process(COMMAND readelf -d "${program}" OUTPUT_VARIABLE dynamic
        COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "Shared library: \\[libjedecflash[^]]*\\]" needed "${dynamic}")
    if(NOT needed STREQUAL "Shared library: [libjedecflash.so.${major}]")
        message(FATAL_ERROR "the host needs ${needed}, not libjedecflash.so.${major}")
    endif()
    file(REAL_PATH "${prefix}/lib/libjedecflash.so.${major}" by_soname)
    file(REAL_PATH "${library}" by_name)
    if(NOT IS_SYMLINK "${prefix}/lib/libjedecflash.so.${major}" OR NOT by_soname STREQUAL by_name
       OR NOT by_soname STREQUAL "${prefix}/lib/libjedecflash.so.${version}")
        message(FATAL_ERROR "libjedecflash.so and its soname lead to ${by_name}, ${by_soname}")
    endif()
    set(ENV{LD_LIBRARY_PATH} "${prefix}/lib")
    execute_process(COMMAND "${program}" COMMAND_ERROR_IS_FATAL ANY)

else()
    message(FATAL_ERROR "no consumer named '${CONSUMER}'")
endif()

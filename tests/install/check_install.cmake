# Installs BUILD_DIR into a fresh prefix, then builds and runs a C program against what is there.
set(prefix "${BUILD_DIR}/tests/installed")
file(REMOVE_RECURSE "${prefix}")
set(CMAKE_EXECUTE_PROCESS_COMMAND_ECHO STDOUT)
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    COMMAND_ERROR_IS_FATAL ANY)

if(NOT EXISTS "${prefix}/share/jedecflash/flash/flash_chips_jedec.odb")
    message(FATAL_ERROR "the example chip database was not installed")
endif()

# Beside the library, where Windows looks for it.
file(GLOB_RECURSE library "${prefix}/*jedecflash.so" "${prefix}/jedecflash.dll")
cmake_path(REPLACE_FILENAME library plain_c_host.exe OUTPUT_VARIABLE program)
execute_process(COMMAND "${C_COMPILER}" -std=c99 -pedantic-errors -Wall -Wextra -Werror
    "-I${prefix}/include" "${CMAKE_CURRENT_LIST_DIR}/plain_c_host.c" "${library}" -o "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${EMULATOR} "${program}" "${library}" COMMAND_ERROR_IS_FATAL ANY)

# Fails unless LIBRARY exports exactly the seven entry points and needs only system libraries.
set(expected
    GSwitch_SORegistrationCallback
    VARNO_GetSharedLibraryLoggingVersion
    VARNO_SharedLibraryRegistrationCallbackV2
    driveIdle
    initializeService
    negotiate
    shutdownService)

execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(LIBRARY MATCHES "\\.dll$")
    string(REGEX MATCH "Name Pointer. Table\n(\t[^\n]*\n)*" table "${headers}")
    string(REGEX REPLACE "[^\n]*Table\n|\t[^\n]* " "" table "${table}")
    string(REGEX MATCHALL "[^\n]+" exports "${table}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    set(system " (kernel32|msvcrt|user32|ws2_32|advapi32|shell32|ole32|psapi)\\.dll$")
else()
    execute_process(COMMAND "${NM}" --dynamic --defined-only --format=just-symbols "${LIBRARY}"
        OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" exports "${table}")
    string(REGEX MATCHALL "NEEDED [^\n]+" imports "${headers}")
    set(system " (libc|libm|libdl|libgcc_s|libasan|libubsan|ld-linux-x86-64)\\.so")
endif()

list(SORT exports)
if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY} exports: ${exports}")
endif()
if(NOT imports)
    message(FATAL_ERROR "No imports were found in ${LIBRARY}")
endif()
list(TRANSFORM imports TOLOWER)
list(FILTER imports EXCLUDE REGEX "${system}")
if(imports)
    message(FATAL_ERROR "${LIBRARY} needs more than the system: ${imports}")
endif()

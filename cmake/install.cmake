# What `cmake --install` puts into a prefix: the library, its header, the example chip database,
# and what a consumer's build finds them by, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Folders readable by all and writable by the owner alone, whatever the installer's umask: the
# library skips a chip database that others could replace.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/jedecflash")
set(database_dir "${CMAKE_INSTALL_DATADIR}/jedecflash")

install(TARGETS jedecflash EXPORT jedecflash_targets
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES include/jedecflash.h TYPE INCLUDE)
install(DIRECTORY examples/flash DESTINATION "${database_dir}")

install(EXPORT jedecflash_targets NAMESPACE jedecflash:: FILE jedecflash-targets.cmake
    DESTINATION "${package_dir}")
configure_package_config_file(cmake/package/jedecflash-config.cmake.in
    jedecflash-config.cmake INSTALL_DESTINATION "${package_dir}" PATH_VARS database_dir)
# A new major version may not be loaded by a host built against an older one.
write_basic_package_version_file(jedecflash-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/jedecflash-config.cmake"
    "${PROJECT_BINARY_DIR}/jedecflash-config-version.cmake" DESTINATION "${package_dir}")

# The pkg-config file finds the prefix from its own place, so the tree may be moved.
set(pkgconfig_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH pkgconfig_to_prefix "/prefix/${pkgconfig_dir}" /prefix)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
configure_file(cmake/package/jedecflash.pc.in jedecflash.pc @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/jedecflash.pc" DESTINATION "${pkgconfig_dir}")

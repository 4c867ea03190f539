# KadInstall.cmake - install rules: the library, its headers, a CMake package
# and a pkg-config file.
#
# After `cmake --install <build> --prefix P`:
#   P/lib/libkad.so.<version> with its SONAME link and the development link,
#   P/include/kad/...            the public headers (kad.hpp, kad.h and the subsystems),
#   P/lib/cmake/kad/             kadConfig.cmake: find_package(kad CONFIG) gives kad::kad,
#   P/lib/pkgconfig/kad.pc       for C and C++ builds that use pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KAD_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kad)

install(TARGETS kad EXPORT kadTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kad
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")

install(EXPORT kadTargets NAMESPACE kad:: DESTINATION ${KAD_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kadConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kadConfig.cmake
  INSTALL_DESTINATION ${KAD_INSTALL_CMAKEDIR})
# The SONAME carries the major version, so only the same major version is
# binary compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kadConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kadConfig.cmake ${PROJECT_BINARY_DIR}/kadConfigVersion.cmake
  DESTINATION ${KAD_INSTALL_CMAKEDIR})

# kad.pc finds its prefix from its own place (${pcfiledir}), so it stays right
# whatever prefix `cmake --install --prefix` chooses and when the tree moves.
file(RELATIVE_PATH KAD_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" KAD_PC_PREFIX_FROM_PCDIR "${KAD_PC_PREFIX_FROM_PCDIR}")
set(KAD_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(KAD_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/kad.pc.in ${PROJECT_BINARY_DIR}/kad.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kad.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

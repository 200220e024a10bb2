# Installing oxa as a CMake package: `cmake --install <build> --prefix <dir>`
# puts the library under lib/, the headers under include/oxa/ and the package
# files under lib/cmake/oxa/, so that another project's
# find_package(oxa CONFIG) gives the imported target oxa::oxa.
#
# The headers keep their folders below include/oxa/, so that generic names such
# as support/ do not land at the top of an include directory; consumers write
# #include <oxa/binary_polynomial/...>. Only <prefix>/include is on a consumer's
# search path, which is why a header includes another header of the library by
# a path relative to itself ("compact_evaluator/compact_qbp.h"), never from the
# source root.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OXA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/oxa)

target_include_directories(oxa INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# A sanitized static library only links into programs linked with the same
# sanitizer runtimes; the build tree gets them from add_link_options already.
if(OXA_SANITIZE)
  target_link_options(oxa INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

install(TARGETS oxa EXPORT oxaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/src/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/oxa
  FILES_MATCHING PATTERN "*.h")
install(EXPORT oxaTargets NAMESPACE oxa:: DESTINATION ${OXA_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/oxaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/oxaConfig.cmake
  INSTALL_DESTINATION ${OXA_INSTALL_CMAKEDIR})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/oxaConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/oxaConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/oxaConfigVersion.cmake
  DESTINATION ${OXA_INSTALL_CMAKEDIR})

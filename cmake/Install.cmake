# What `cmake --install` puts under the prefix: the component and the platform runtime (with
# versioned sonames), the headers a host includes (include/tessaravine/...), tvregsvr, the
# example hosts, the README and host guide, a CMake package (find_package(Tessaravine)) and
# the pkg-config file tessaravine.pc.
include(CMakePackageConfigHelpers)

set(TV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessaravine)
set(TV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tessaravine)

set_target_properties(tessaravine PROPERTIES EXPORT_NAME component)
set_target_properties(tvregsvr PROPERTIES EXPORT_NAME tvregsvr)

# Installed files are copied as built, search paths included: editing a search path at install
# pads the build tree's one with an empty entry, which means the current directory. So each
# installed program carries both paths to the runtime, relative to itself: the install tree's
# library folder and the build tree's platform folder. The component carries none: every
# process that loads it has the runtime loaded already.
file(RELATIVE_PATH TV_LIB_FROM_BIN_DIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
foreach(program tvregsvr tvhost mailinfo mailsend)
  get_target_property(folder ${program} BINARY_DIR)
  file(RELATIVE_PATH platform_from_program ${folder} ${CMAKE_BINARY_DIR}/platform)
  set_target_properties(${program} PROPERTIES BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/${TV_LIB_FROM_BIN_DIR};$ORIGIN/${platform_from_program}")
endforeach()
set_target_properties(tessaravine PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "")

install(TARGETS tessplatform tessaravine tvregsvr EXPORT TessaravineTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tvhost mailinfo mailsend RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The platform's headers a host calls (its internal ones stay out) and the generated interface
# declarations and identifiers, under the same relative paths the sources use.
file(GLOB TV_PUBLIC_PLATFORM_HEADERS ${CMAKE_SOURCE_DIR}/platform/*.h)
list(FILTER TV_PUBLIC_PLATFORM_HEADERS EXCLUDE REGEX "Internal\\.h$")
install(FILES ${TV_PUBLIC_PLATFORM_HEADERS} DESTINATION ${TV_INSTALL_INCLUDEDIR}/platform)
install(FILES ${TV_GENERATED_DIR}/interface/Tessaravine.h
  DESTINATION ${TV_INSTALL_INCLUDEDIR}/interface)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/host-guide.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT TessaravineTargets NAMESPACE Tessaravine:: DESTINATION ${TV_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TessaravineConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TessaravineConfig.cmake INSTALL_DESTINATION ${TV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TessaravineConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TessaravineConfig.cmake
              ${CMAKE_BINARY_DIR}/TessaravineConfigVersion.cmake
  DESTINATION ${TV_INSTALL_CMAKEDIR})

# The pkg-config file finds the prefix from its own place, so the tree can be installed anywhere.
file(RELATIVE_PATH TV_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TV_PREFIX_FROM_PCDIR "${TV_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/tessaravine.pc.in ${CMAKE_BINARY_DIR}/tessaravine.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessaravine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

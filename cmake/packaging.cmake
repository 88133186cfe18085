# What `cmake --install` puts where, and the Debian package CPack builds from
# it (`make package`). Both programs go in one bin folder, since `tidemarrow`
# starts the window program found beside itself; the page `serve` shows goes
# in share/tidemarrow/web; the unit, the service's user, the menu entry and
# its icon go where systemd and the desktop look for them.

include(GNUInstallDirs)

install(TARGETS tidemarrow tidemarrow_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The page is built outside CMake (web/, npm), so it is looked for when the
# install runs: an install without it would give a service with nothing to
# show, so that is an error rather than a quiet gap.
install(CODE "
  if(NOT EXISTS \"${TIDEMARROW_WEB_DIST}/index.html\")
    message(FATAL_ERROR \"no built page in ${TIDEMARROW_WEB_DIST}: build it first (make web)\")
  endif()")
install(DIRECTORY ${TIDEMARROW_WEB_DIST}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tidemarrow/web)

# The unit names the installed program and page, so it is written when the
# install runs, from the prefix of that install (`--prefix` included, and
# the package's /usr under CPack). systemd looks in <prefix>/lib for units
# and users, /usr/local included; not in the multiarch library folder
# GNUInstallDirs gives for /usr.
install(CODE "
  set(TIDEMARROW_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(TIDEMARROW_PAGE_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/tidemarrow/web\")
  configure_file(\"${CMAKE_SOURCE_DIR}/deploy/tidemarrow.service.in\" \"${CMAKE_BINARY_DIR}/deploy/tidemarrow.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/deploy/tidemarrow.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/tidemarrow.sysusers DESTINATION lib/sysusers.d RENAME tidemarrow.conf)

# Named after the application id, which the window carries: the desktop
# matches a running window to its menu entry and icon by that name.
install(FILES ${CMAKE_SOURCE_DIR}/deploy/tidemarrow.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME com.quenvoral.app.desktop)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/tidemarrow.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME com.quenvoral.app.svg)

# The package's version is the one the program reports.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/shell/app_identity.hh TIDEMARROW_VERSION_LINE REGEX "kAppVersion = \"")
string(REGEX REPLACE ".*kAppVersion = \"([^\"]+)\".*" "\\1" TIDEMARROW_VERSION "${TIDEMARROW_VERSION_LINE}")

# The Debian package that holds the library file at PATH.
function(tidemarrow_debian_package_of path out)
  get_filename_component(real ${path} REALPATH)
  execute_process(COMMAND ${TIDEMARROW_DPKG_QUERY} --search ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed OR owner STREQUAL "")
    message(FATAL_ERROR "no Debian package holds ${real}")
  endif()
  string(REGEX REPLACE "^([^:]+):.*" "\\1" owner "${owner}")
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

set(CPACK_PACKAGE_NAME tidemarrow)
set(CPACK_PACKAGE_VENDOR "Tidemarrow")
set(CPACK_PACKAGE_VERSION ${TIDEMARROW_VERSION})
set(CPACK_PACKAGE_CONTACT "Tidemarrow maintainers <maintainers@tidemarrow.invalid>" CACHE STRING
  "The package's Maintainer field")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plan a team's work on one shared timeline")
set(CPACK_PACKAGE_DESCRIPTION "A desktop app in which a team plans its work on one shared timeline, \
and the team's command service (tidemarrow serve) that its pages talk to.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link are found by dpkg-shlibdeps. libcurl and
# libsecret are opened only on first use (src/asana/curl_api.cc,
# secret_api.cc), so no program names them and they are added here from the
# packages that hold the files the build found; the time-zone rules are read
# from the system's files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(TIDEMARROW_DPKG_QUERY dpkg-query)
if(TIDEMARROW_DPKG_QUERY)
  find_library(TIDEMARROW_CURL_RUNTIME NAMES libcurl.so.4 REQUIRED)
  find_library(TIDEMARROW_SECRET_RUNTIME NAMES libsecret-1.so.0 REQUIRED)
  tidemarrow_debian_package_of(${TIDEMARROW_CURL_RUNTIME} curl_package)
  tidemarrow_debian_package_of(${TIDEMARROW_SECRET_RUNTIME} secret_package)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${curl_package}, ${secret_package}, tzdata")
else()
  message(STATUS "dpkg-query not found: no Debian package can be built here")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/deploy/debian/postinst
  ${CMAKE_SOURCE_DIR}/deploy/debian/prerm
  ${CMAKE_SOURCE_DIR}/deploy/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# What `cmake --install` puts on a computer and the Debian package made of it (`make package`):
# the commands in bin/, a manual page for each, the desktop entry, the icons and the AppStream
# metadata. A new command is one more name in VX_INSTALLED_COMMANDS and its page packaging/man/NAME.1.
include(GNUInstallDirs)

set(VX_INSTALLED_COMMANDS varnix varnix-cli vx-sign-library vx-make-teacher-file)
if(TARGET vx-course)
  list(APPEND VX_INSTALLED_COMMANDS vx-course)
endif()

set(VX_PACKAGE_VERSION "${PROJECT_VERSION}.${VX_BASE_INTERNAL_VERSION}")
set(VX_PACKAGE_MAINTAINER "Katedra informatiky Vysoké školy VX <varnix@vxvarnix.cz>" CACHE STRING
  "Maintainer of the Debian package")
set(VX_HOMEPAGE "https://${VX_SERVER_HOST}/varnix/" CACHE STRING
  "Web page of the program (AppStream); its screenshots/main-window.png is the screenshot")
# The class part of the windows' WM_CLASS: Qt takes it from the application name ("VX Varnix").
set(VX_WINDOW_CLASS "VX Varnix")
# Honours SOURCE_DATE_EPOCH, so a rebuild of the same sources makes the same files.
string(TIMESTAMP VX_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VX_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(source ${CMAKE_SOURCE_DIR}/packaging)
set(staged ${CMAKE_BINARY_DIR}/packaging)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/varnix)
configure_file(${source}/desktop-entry.desktop.in ${staged}/${VX_APPLICATION_ID}.desktop @ONLY)
configure_file(${source}/metainfo.xml.in ${staged}/${VX_APPLICATION_ID}.metainfo.xml @ONLY)
configure_file(${source}/changelog.in ${staged}/changelog @ONLY)

# Compressed as Debian wants them (gzip -n: no time stamp, the same bytes every build).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)
set(staged_files "")
function(vx_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${input} > ${output}
    DEPENDS ${input} VERBATIM)
  set(staged_files ${staged_files} ${output} PARENT_SCOPE)
endfunction()

foreach(command ${VX_INSTALLED_COMMANDS})
  set(page ${source}/man/${command}.1)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "The installed command ${command} has no manual page: write ${page} (its --help options are checked against it by Package.InstalledFilesAreCompleteAndValid)")
  endif()
  vx_gzip(${page} ${staged}/man/${command}.1.gz)
  install(FILES ${staged}/man/${command}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(TARGETS ${VX_INSTALLED_COMMANDS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

vx_gzip(${staged}/changelog ${staged}/changelog.gz)
install(FILES ${staged}/changelog.gz ${source}/copyright DESTINATION ${doc_dir})
install(FILES ${staged}/${VX_APPLICATION_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${staged}/${VX_APPLICATION_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${source}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME varnix)

# The icon: the SVG itself and the usual PNG sizes of the hicolor theme, drawn from it.
set(icon ${source}/icons/varnix.svg)
install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VX_APPLICATION_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${staged}/icons/${size}x${size}/${VX_APPLICATION_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT_EXECUTABLE} -w ${size} -h ${size} -o ${png} ${icon}
    DEPENDS ${icon} VERBATIM)
  list(APPEND staged_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${staged_files})

# The Debian package. Its dependencies come from the binaries (dpkg-shlibdeps), plus what Qt loads
# at run time that no binary links: the platform plugins, and a font to draw text with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnix)
set(CPACK_PACKAGE_VERSION ${VX_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${VX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VENDOR "Vysoká škola VX")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "development environment of a Lisp programming course")
set(CPACK_PACKAGE_DESCRIPTION "VX Varnix is the environment in which first-year students of the
programming course write and run their programs in the course's small Lisp
dialect. It mirrors the course from the course web server, opens the current
lecture and gives the student code editors, a listener and a panel that
documents every element of the taught language.

The package holds the window program (varnix), the terminal listener and class
checker (varnix-cli) and the course authors' tools vx-sign-library and
vx-make-teacher-file.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
if(TARGET vx-course)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "apache2")  # vx-course serve previews a course with it
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS ${source}/strip-commands.cmake)
set(CPACK_THREADS 0)
include(CPack)

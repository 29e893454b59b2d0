# Installed layouts, by VELCURIN_INSTALL_KIND:
#   user  (make install, PREFIX ~/.local by default):
#         <prefix>/lib/velcurin/versions/<version>/{velcurin,velcurin-xls-reader,resources/}
#         <prefix>/lib/velcurin/current -> versions/<version>
#         <prefix>/bin/velcurin -> ../lib/velcurin/current/velcurin
#         Each version folder is whole and is never written to once installed:
#         updates build the next one beside it and move "current".
#   deb   (make package) and tree (cmake --install of a plain build):
#         <prefix>/bin/{velcurin,velcurin-xls-reader,velcurin-deb-install},
#         <prefix>/share/velcurin/resources/
#         <prefix>/share/velcurin/installed: the install's mark, by which the
#         installed program knows it is no build folder and takes no test setting.
# Both: the desktop entry in share/applications and the application mark as
# its icon in share/icons/hicolor/scalable/apps.
include(GNUInstallDirs)

file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/config.h velcurin_version_line REGEX "APP_VERSION = QStringLiteral")
string(REGEX MATCH "\"([0-9][0-9.]*)\"" velcurin_version_match "${velcurin_version_line}")
set(VELCURIN_VERSION "${CMAKE_MATCH_1}")
if(NOT VELCURIN_VERSION)
  message(FATAL_ERROR "APP_VERSION not found in src/app/config.h")
endif()

set(velcurin_desktop_source ${PROJECT_SOURCE_DIR}/packaging/Velcurin.desktop)
set(velcurin_icon ${PROJECT_BINARY_DIR}/velcurin.svg)

if(VELCURIN_INSTALL_KIND STREQUAL "user")
  set(velcurin_version_dir lib/velcurin/versions/${VELCURIN_VERSION})
  install(TARGETS velcurin velcurin-xls-reader RUNTIME DESTINATION ${velcurin_version_dir})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources DESTINATION ${velcurin_version_dir})
  install(FILES ${velcurin_pwa_icons} DESTINATION ${velcurin_version_dir}/resources/icons)
  install(CODE "set(velcurin_install_version \"${VELCURIN_VERSION}\")
    set(velcurin_desktop_source \"${velcurin_desktop_source}\")
    set(velcurin_datadir \"${CMAKE_INSTALL_DATADIR}\")")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallUserLinks.cmake)
else()
  install(TARGETS velcurin velcurin-xls-reader velcurin-deb-install RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources DESTINATION ${CMAKE_INSTALL_DATADIR}/velcurin)
  install(FILES ${velcurin_pwa_icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/velcurin/resources/icons)
  install(FILES ${velcurin_desktop_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/install-mark/installed
       CONTENT "Placed by the install: the program beside it takes no test setting.\n")
  install(FILES ${PROJECT_BINARY_DIR}/install-mark/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/velcurin)
endif()
install(FILES ${velcurin_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package (make package): dpkg owns every file, so the program never
# patches itself there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velcurin)
set(CPACK_PACKAGE_VERSION ${VELCURIN_VERSION})
set(CPACK_PACKAGE_VENDOR "Velcurin")
set(CPACK_PACKAGE_CONTACT "Velcurin support <support@velcurin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Accounting for road-freight offices")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)

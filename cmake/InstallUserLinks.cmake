# Run by "cmake --install" of a user install, after the version folder is
# whole: "current" is replaced by one rename, so a program starting meanwhile
# finds one whole version; then the program's link and the desktop entry.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(root "${prefix}/lib/velcurin")
file(REMOVE "${root}/current.tmp")
file(CREATE_LINK "versions/${velcurin_install_version}" "${root}/current.tmp" SYMBOLIC)
file(RENAME "${root}/current.tmp" "${root}/current")
message(STATUS "Installed: ${root}/current -> versions/${velcurin_install_version}")
file(MAKE_DIRECTORY "${prefix}/bin")
file(REMOVE "${prefix}/bin/velcurin")
file(CREATE_LINK "../lib/velcurin/current/velcurin" "${prefix}/bin/velcurin" SYMBOLIC)
message(STATUS "Installed: ${prefix}/bin/velcurin -> ../lib/velcurin/current/velcurin")
# Menus often start programs without ~/.local/bin on their path: the entry
# names the link by its full path.
file(READ "${velcurin_desktop_source}" desktop)
string(REPLACE "\nExec=velcurin" "\nExec=${CMAKE_INSTALL_PREFIX}/bin/velcurin" desktop "${desktop}")
set(applications "${prefix}/${velcurin_datadir}/applications")
file(MAKE_DIRECTORY "${applications}")
file(WRITE "${applications}/Velcurin.desktop" "${desktop}")
message(STATUS "Installed: ${applications}/Velcurin.desktop")

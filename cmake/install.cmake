# What `cmake --install` lays out under the prefix: the programs, the demo and the DOS
# program, the manual pages, and what a desktop needs to open FLI files with karvelo.
include(GNUInstallDirs)

set(KARVELO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/karvelo)

install(TARGETS karvelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET flitool)
  install(TARGETS flitool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo.fli DESTINATION ${KARVELO_DATA_DIR})
endif()
if(TARGET dos_KARVELO)
  install(FILES ${CMAKE_BINARY_DIR}/KARVELO.COM DESTINATION ${KARVELO_DATA_DIR})
endif()

# Manual pages and the Debian changelog go compressed, as distributions ship them (man reads
# pages either way). gzip -n keeps the build's time out of the file.
find_program(KARVELO_GZIP gzip)
set(KARVELO_COMPRESSED)
# The file to install for `source`: `source` itself, or build/doc/`name`.gz made from it.
function(karvelo_compressed out_var source name)
  if(NOT KARVELO_GZIP)
    set(${out_var} ${source} PARENT_SCOPE)
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/doc/${name})
  set(compressed ${copy}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${KARVELO_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${out_var} ${compressed} PARENT_SCOPE)
  set(KARVELO_COMPRESSED ${KARVELO_COMPRESSED} ${compressed} PARENT_SCOPE)
endfunction()

set(pages karvelo.1)
if(TARGET flitool)
  list(APPEND pages flitool.1)
endif()
foreach(page ${pages})
  karvelo_compressed(installed ${CMAKE_SOURCE_DIR}/man/${page} ${page})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/data/karvelo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/karvelo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# File managers show each FLI file's first picture through flitool.
if(TARGET flitool)
  install(FILES ${CMAKE_SOURCE_DIR}/data/karvelo.thumbnailer
          DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()

# A source install into a prefix refreshes the caches desktops read there, as a package's
# triggers do under /usr: without the desktop database, GIO finds no application for
# video/x-flic. Not into a DESTDIR (a staging folder, not where it will run), and not into a
# package: CPack installs only the components it is given, which this is not.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(share "${CMAKE_INSTALL_PREFIX}/share")
    find_program(update_desktop_database update-desktop-database NO_CACHE)
    if(update_desktop_database)
      message(STATUS "Refreshing: ${share}/applications/mimeinfo.cache")
      execute_process(COMMAND "${update_desktop_database}" -q "${share}/applications")
    endif()
    # Only a cache that is there already: without one, desktops read the folder itself.
    find_program(gtk_update_icon_cache gtk-update-icon-cache NO_CACHE)
    if(gtk_update_icon_cache AND EXISTS "${share}/icons/hicolor/icon-theme.cache")
      message(STATUS "Refreshing: ${share}/icons/hicolor/icon-theme.cache")
      execute_process(COMMAND "${gtk_update_icon_cache}" -q -t -f "${share}/icons/hicolor")
    endif()
  endif()
]] COMPONENT desktop_caches)

# The licence: as the GPL's text from a source install, as Debian's copyright file (which
# points to the system's copy of that text) and changelog in the Debian package alone.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
karvelo_compressed(changelog ${CMAKE_SOURCE_DIR}/packaging/changelog changelog)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

add_custom_target(compressed_docs ALL DEPENDS ${KARVELO_COMPRESSED})

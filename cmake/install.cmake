# What `cmake --install` lays out under the prefix: the programs, the demo and the DOS
# program, the manual pages, and what a desktop needs to open FLI files with karvelo.
include(GNUInstallDirs)

set(KARVELO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/karvelo)
set(KARVELO_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# An install into a prefix (not into a DESTDIR, and not into a package) records what it made
# there, so that PREFIX/share/karvelo/uninstall.cmake can take it all away again: first the
# folders it is about to make, last the files it wrote.
set(made_dirs ${CMAKE_INSTALL_BINDIR} ${KARVELO_DATA_DIR} ${CMAKE_INSTALL_MANDIR}/man1
    ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    ${CMAKE_INSTALL_DATADIR}/thumbnailers ${CMAKE_INSTALL_DOCDIR} ${KARVELO_COMPLETIONS_DIR})
install(CODE "set(karvelo_dirs [[${made_dirs}]])" COMPONENT uninstall)
install(CODE [[
  set(karvelo_record OFF)
  set(karvelo_made_dirs)
  set(karvelo_made_files)
  if("$ENV{DESTDIR}" STREQUAL "")
    set(karvelo_record ON)
    # Every folder of each path that is not there yet, and the prefix itself (".").
    if(NOT EXISTS "${CMAKE_INSTALL_PREFIX}")
      list(APPEND karvelo_made_dirs .)
    endif()
    foreach(dir ${karvelo_dirs})
      string(REPLACE "/" ";" parts "${dir}")
      set(path)
      foreach(part ${parts})
        if(path)
          string(APPEND path "/${part}")
        else()
          set(path "${part}")
        endif()
        if(NOT EXISTS "${CMAKE_INSTALL_PREFIX}/${path}")
          list(APPEND karvelo_made_dirs "${path}")
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES karvelo_made_dirs)
    # A desktop database that the refresh below makes, rather than updates.
    if(NOT EXISTS "${CMAKE_INSTALL_PREFIX}/share/applications/mimeinfo.cache")
      list(APPEND karvelo_made_files share/applications/mimeinfo.cache)
    endif()
  endif()
]] COMPONENT uninstall)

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
# bash completes the programs' options and commands, and the files they read.
install(FILES ${CMAKE_SOURCE_DIR}/data/completions/karvelo DESTINATION ${KARVELO_COMPLETIONS_DIR})
if(TARGET flitool)
  install(FILES ${CMAKE_SOURCE_DIR}/data/completions/flitool
          DESTINATION ${KARVELO_COMPLETIONS_DIR})
endif()

# A source install into a prefix refreshes the caches desktops read there, as a package's
# triggers do under /usr: without the desktop database, GIO finds no application for
# video/x-flic. Not into a DESTDIR (a staging folder, not where it will run), and not into a
# package: CPack installs only the components it is given, which this is not.
install(CODE "include([[${CMAKE_SOURCE_DIR}/cmake/desktop_caches.cmake]])"
        COMPONENT desktop_caches)
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    karvelo_refresh_desktop_caches("${CMAKE_INSTALL_PREFIX}/share")
  endif()
]] COMPONENT desktop_caches)

# The licence: as the GPL's text from a source install, as Debian's copyright file (which
# points to the system's copy of that text) and changelog in the Debian package alone.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
karvelo_compressed(changelog ${CMAKE_SOURCE_DIR}/packaging/changelog changelog)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)

add_custom_target(compressed_docs ALL DEPENDS ${KARVELO_COMPRESSED})

# Stripped programs lose the compilers' notes too (.comment), as Debian's own are.
install(CODE "set(karvelo_strip [[${CMAKE_STRIP}]])")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program karvelo flitool)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}")
      if(EXISTS "${path}")
        execute_process(COMMAND "${karvelo_strip}" --remove-section=.comment "${path}")
      endif()
    endforeach()
  endif()
]])

# The uninstall, and last, the record of what this install wrote (the paths under the
# prefix) for it. An install_manifest.txt that another user's install left in the build
# folder (root's, after `sudo cmake --install`) is taken away first, so that CMake can write
# this install's own.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake ${CMAKE_SOURCE_DIR}/cmake/desktop_caches.cmake
        DESTINATION ${KARVELO_DATA_DIR} COMPONENT uninstall)
install(CODE "set(karvelo_manifest [[${CMAKE_BINARY_DIR}/install_manifest.txt]])"
        COMPONENT uninstall)
install(CODE [[
  file(REMOVE "${karvelo_manifest}")
  if(karvelo_record)
    set(record "${CMAKE_INSTALL_PREFIX}/share/karvelo/installed.cmake")
    set(files)
    foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
      file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${file}")
      list(APPEND files "${relative}")
    endforeach()
    message(STATUS "Recording: ${record}")
    file(WRITE "${record}"
         "# What `cmake --install` wrote here, for uninstall.cmake: paths under the prefix.\n"
         "set(karvelo_files [==[${files}]==])\n"
         "set(karvelo_made_files [==[${karvelo_made_files}]==])\n"
         "set(karvelo_made_dirs [==[${karvelo_made_dirs}]==])\n")
  endif()
]] COMPONENT uninstall)

# Takes away what `cmake --install` put into the prefix this file was installed in:
#   cmake -P PREFIX/share/karvelo/uninstall.cmake       (with sudo for a system's prefix)
# It removes the files the install wrote, refreshes the desktop database and icon cache as
# the install did, and removes the folders the install made that are left empty.
cmake_minimum_required(VERSION 3.25)
get_filename_component(prefix "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(record "${CMAKE_CURRENT_LIST_DIR}/installed.cmake")
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "${record} is missing: there is no record of what to take away")
endif()
include("${record}")
# Taken in before the files go, itself among them.
include("${CMAKE_CURRENT_LIST_DIR}/desktop_caches.cmake")

foreach(file ${karvelo_files})
  if(EXISTS "${prefix}/${file}" OR IS_SYMLINK "${prefix}/${file}")
    message(STATUS "Removing: ${prefix}/${file}")
    file(REMOVE "${prefix}/${file}")
    if(EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "cannot remove ${prefix}/${file} (as its owner, or with sudo)")
    endif()
  endif()
endforeach()
file(REMOVE "${record}")

# The caches the install refreshed, without karvelo now; a desktop database the install made
# goes with the last entry it listed.
set(share "${prefix}/share")
karvelo_refresh_desktop_caches("${share}")
file(GLOB entries "${share}/applications/*.desktop")
if(NOT entries AND "share/applications/mimeinfo.cache" IN_LIST karvelo_made_files)
  file(REMOVE "${share}/applications/mimeinfo.cache")
endif()

# The folders the install made, the deepest first, while they are empty.
list(SORT karvelo_made_dirs)
list(REVERSE karvelo_made_dirs)
foreach(dir ${karvelo_made_dirs})
  set(path "${prefix}/${dir}")
  if(dir STREQUAL ".")
    set(path "${prefix}")
  endif()
  file(GLOB left LIST_DIRECTORIES true "${path}/*" "${path}/.*")
  if(IS_DIRECTORY "${path}" AND NOT left)
    message(STATUS "Removing: ${path}/")
    file(REMOVE_RECURSE "${path}")
  endif()
endforeach()

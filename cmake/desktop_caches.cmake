# Refreshes the caches desktops read under SHARE, as a package's triggers do under /usr: the
# desktop database, by which GIO finds the application for a MIME type, and the icon cache,
# only where there is one already (without one, desktops read the folder itself). The install
# runs it from the source, uninstall.cmake from beside itself.
function(karvelo_refresh_desktop_caches share)
  find_program(update_desktop_database update-desktop-database NO_CACHE)
  if(update_desktop_database AND IS_DIRECTORY "${share}/applications")
    message(STATUS "Refreshing: ${share}/applications/mimeinfo.cache")
    execute_process(COMMAND "${update_desktop_database}" -q "${share}/applications")
  endif()
  find_program(gtk_update_icon_cache gtk-update-icon-cache NO_CACHE)
  if(gtk_update_icon_cache AND EXISTS "${share}/icons/hicolor/icon-theme.cache")
    message(STATUS "Refreshing: ${share}/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${gtk_update_icon_cache}" -q -t -f "${share}/icons/hicolor")
  endif()
endfunction()

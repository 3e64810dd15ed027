# Read by cpack before it packs. The Debian package's dependencies are worked out from the
# libraries the programs link, by dpkg-shlibdeps, and CPack finds the programs to ask with
# `file`: without either, CPack would stop on a line about `file` or, worse, make a package
# that depends on nothing. Say what is missing and how to get it instead.
cmake_policy(SET CMP0109 NEW)  # a program is one that can be run
if(CPACK_GENERATOR STREQUAL "DEB")
  set(missing)
  foreach(tool file dpkg-shlibdeps)
    unset(tool_path)
    find_program(tool_path ${tool} NO_CACHE)
    if(NOT tool_path)
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " and " missing)
    message(FATAL_ERROR
            "cpack -G DEB cannot work out the package's dependencies without ${missing}: "
            "install the Debian packages file and dpkg-dev (scripts/install-deps package), "
            "then run cpack again.")
  endif()
endif()

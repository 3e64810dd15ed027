# The DOS side of the build: front/, player/ and pc/ compiled freestanding for a 386 in real
# mode. Every build that has a compiler for it compiles them, so that nothing host-only creeps
# into the shared code; with KARVELO_DOS they are linked into KARVELO.COM and the DOS test
# programs.
#
# The compiler is a g++ that can do -m16, whatever compiles the host programs: clang++ cannot
# make a flat real-mode program with this linker script. It links with GNU binutils. The
# compiler is looked for again while none is found, so that installing g++ later is enough.
if(NOT KARVELO_DOS_CXX)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(dos_cxx ${CMAKE_CXX_COMPILER})
  else()
    find_program(dos_cxx NAMES g++ NO_CACHE)
  endif()
  set(KARVELO_DOS_CXX "${dos_cxx}" CACHE FILEPATH
      "g++ that compiles the DOS program and its test programs (with -m16)" FORCE)
endif()
find_program(KARVELO_DOS_LD ld)
find_program(KARVELO_DOS_OBJCOPY objcopy)
find_program(KARVELO_DOS_NM nm)

set(KARVELO_DOS_FLAGS
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector
    -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns
    -std=c++20 ${KARVELO_WARNINGS})
set(KARVELO_DOS_INCLUDES
    -I${CMAKE_SOURCE_DIR}/front -I${CMAKE_SOURCE_DIR}/player -I${CMAKE_SOURCE_DIR}/pc
    -I${CMAKE_SOURCE_DIR}/platform/dos)
set(KARVELO_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)

# Whether the tools can make a .COM at all: a program that only loops, compiled with the DOS
# flags and linked with the real linker script. Sets KARVELO_DOS_MISSING to what is wrong.
function(karvelo_dos_probe)
  set(missing)
  foreach(tool KARVELO_DOS_CXX KARVELO_DOS_LD KARVELO_DOS_OBJCOPY KARVELO_DOS_NM)
    if(NOT ${tool})
      list(APPEND missing "${tool} not found")
    endif()
  endforeach()
  if(NOT missing)
    set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/dos_probe)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${dir}/probe.cpp
         "extern \"C\" __attribute__((section(\".text.start\"))) void _start() { for (;;) {} }\n")
    execute_process(
      COMMAND ${KARVELO_DOS_CXX} ${KARVELO_DOS_FLAGS} -c probe.cpp -o probe.o
      WORKING_DIRECTORY ${dir} RESULT_VARIABLE compiled OUTPUT_QUIET ERROR_QUIET)
    if(compiled EQUAL 0)
      execute_process(
        COMMAND ${KARVELO_DOS_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments
                -T ${KARVELO_DOS_LINKER_SCRIPT} -o probe.elf probe.o
        WORKING_DIRECTORY ${dir} RESULT_VARIABLE linked OUTPUT_QUIET ERROR_QUIET)
      if(NOT linked EQUAL 0)
        set(missing "${KARVELO_DOS_LD} cannot link for i386")
      endif()
    else()
      set(missing "${KARVELO_DOS_CXX} cannot compile for 16-bit real mode")
    endif()
  endif()
  list(JOIN missing "; " missing)
  set(KARVELO_DOS_MISSING "${missing}" PARENT_SCOPE)
endfunction()

karvelo_dos_probe()
if(KARVELO_DOS_MISSING)
  # Said out loud only to a build that wanted KARVELO.COM.
  if(KARVELO_DOS)
    set(level WARNING)
  else()
    set(level STATUS)
  endif()
  message(${level} "No DOS build (${KARVELO_DOS_MISSING}): KARVELO.COM and the DOS tests are "
                   "left out. Set KARVELO_DOS_CXX to a g++ that can do -m16 to build them.")
  return()
endif()

file(GLOB KARVELO_DOS_SHARED_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/front/*.cpp ${CMAKE_SOURCE_DIR}/player/*.cpp
     ${CMAKE_SOURCE_DIR}/pc/*.cpp)
file(GLOB KARVELO_DOS_HEADERS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/front/*.h ${CMAKE_SOURCE_DIR}/player/*.h ${CMAKE_SOURCE_DIR}/pc/*.h
     ${CMAKE_SOURCE_DIR}/platform/dos/*.h)

# Compiles DOS sources (C++ or assembly) into build/dos/; the object paths go to `out_var`.
function(karvelo_dos_compile out_var)
  set(objects)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" name ${rel})
    set(obj ${CMAKE_BINARY_DIR}/dos/${name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${KARVELO_DOS_CXX} ${KARVELO_DOS_FLAGS} ${KARVELO_DOS_INCLUDES} -c ${src} -o ${obj}
      DEPENDS ${src} ${KARVELO_DOS_HEADERS}
      COMMENT "Compiling ${rel} for DOS"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

karvelo_dos_compile(KARVELO_DOS_SHARED_OBJECTS ${KARVELO_DOS_SHARED_SOURCES})

add_custom_target(dos_shared_objects ALL DEPENDS ${KARVELO_DOS_SHARED_OBJECTS})

if(NOT KARVELO_DOS)
  return()
endif()

# KARVELO.COM: the shared objects with platform/dos/ under them, linked flat at 100h.
file(GLOB KARVELO_DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/platform/dos/*.cpp ${CMAKE_SOURCE_DIR}/platform/dos/*.S)
karvelo_dos_compile(KARVELO_DOS_PLATFORM_OBJECTS ${KARVELO_DOS_PLATFORM_SOURCES})

# The program's own main lives in front/karvelo.cpp; a DOS test program brings its own.
set(KARVELO_DOS_LIBRARY_OBJECTS ${KARVELO_DOS_SHARED_OBJECTS})
list(FILTER KARVELO_DOS_LIBRARY_OBJECTS EXCLUDE REGEX "/front_karvelo\\.cpp\\.o$")
list(APPEND KARVELO_DOS_LIBRARY_OBJECTS ${KARVELO_DOS_PLATFORM_OBJECTS})

# Links `name`.COM in `dir` from the given objects and reports its size and memory use.
function(karvelo_dos_link name dir)
  set(elf ${CMAKE_BINARY_DIR}/dos/${name}.elf)
  set(com ${dir}/${name}.COM)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${KARVELO_DOS_LD} -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments -T ${KARVELO_DOS_LINKER_SCRIPT}
            -o ${elf} ${ARGN}
    COMMAND ${KARVELO_DOS_OBJCOPY} -O binary ${elf} ${com}
    COMMAND ${CMAKE_COMMAND} -DCOM=${com} -DELF=${elf} -DNM=${KARVELO_DOS_NM}
            -P ${CMAKE_SOURCE_DIR}/cmake/dos_size.cmake
    DEPENDS ${ARGN} ${KARVELO_DOS_LINKER_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/dos_size.cmake
    COMMENT "Linking ${name}.COM"
    VERBATIM)
  add_custom_target(dos_${name} ALL DEPENDS ${com})
endfunction()

karvelo_dos_link(KARVELO ${CMAKE_BINARY_DIR}
                 ${KARVELO_DOS_SHARED_OBJECTS} ${KARVELO_DOS_PLATFORM_OBJECTS})

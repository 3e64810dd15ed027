# The DOS side of the build: front/, player/ and pc/ compiled freestanding for a 386 in real
# mode. Every build compiles them so that nothing host-only creeps into the shared code.
set(KARVELO_DOS_CXX ${CMAKE_CXX_COMPILER} CACHE FILEPATH "g++ used with -m16 for the DOS build")
set(KARVELO_DOS_FLAGS
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector
    -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns
    -std=c++20 ${KARVELO_WARNINGS})
set(KARVELO_DOS_INCLUDES
    -I${CMAKE_SOURCE_DIR}/front -I${CMAKE_SOURCE_DIR}/player -I${CMAKE_SOURCE_DIR}/pc
    -I${CMAKE_SOURCE_DIR}/platform/dos)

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
find_program(KARVELO_DOS_LD ld REQUIRED)
find_program(KARVELO_DOS_OBJCOPY objcopy REQUIRED)
find_program(KARVELO_DOS_NM nm REQUIRED)
set(KARVELO_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)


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

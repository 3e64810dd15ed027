# The DOS side of the build: front/, player/ and pc/ compiled freestanding for a 386 in real
# mode. Every build compiles them so that nothing host-only creeps into the shared code.
set(KARVELO_DOS_CXX ${CMAKE_CXX_COMPILER} CACHE FILEPATH "g++ used with -m16 for the DOS build")
set(KARVELO_DOS_FLAGS
    -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector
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

set(KARVELO_DOS_SHARED_OBJECTS)
foreach(src ${KARVELO_DOS_SHARED_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
  string(REPLACE "/" "_" name ${rel})
  set(obj ${CMAKE_BINARY_DIR}/dos/${name}.o)
  add_custom_command(
    OUTPUT ${obj}
    COMMAND ${KARVELO_DOS_CXX} ${KARVELO_DOS_FLAGS} ${KARVELO_DOS_INCLUDES} -c ${src} -o ${obj}
    DEPENDS ${src} ${KARVELO_DOS_HEADERS}
    COMMENT "Compiling ${rel} for DOS"
    VERBATIM)
  list(APPEND KARVELO_DOS_SHARED_OBJECTS ${obj})
endforeach()

add_custom_target(dos_shared_objects ALL DEPENDS ${KARVELO_DOS_SHARED_OBJECTS})

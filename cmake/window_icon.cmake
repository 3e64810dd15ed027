# Turns the icon (an SVG of whole-pixel rectangles) into the rectangles the program paints
# its window icon from, so that the window and the desktop show the same picture.
#   cmake -DSVG=karvelo.svg -DOUT=window_icon_rects.inc -P window_icon.cmake
file(READ ${SVG} svg)
get_filename_component(name ${SVG} NAME)

if(NOT svg MATCHES "viewBox=\"0 0 ([0-9]+) ([0-9]+)\"")
  message(FATAL_ERROR "${SVG}: no viewBox \"0 0 W H\"")
endif()
set(size ${CMAKE_MATCH_1})
if(NOT CMAKE_MATCH_2 EQUAL size)
  message(FATAL_ERROR "${SVG}: the icon is not square")
endif()

# Comments may say anything; everything else drawn must be a rect.
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" svg "${svg}")
string(REGEX MATCHALL "<[a-zA-Z]+" elements "${svg}")
list(REMOVE_DUPLICATES elements)
list(REMOVE_ITEM elements "<svg" "<title" "<rect")
if(elements)
  message(FATAL_ERROR "${SVG}: only rect elements can be painted, not ${elements}")
endif()

set(lines)
string(REGEX MATCHALL "<rect[^>]*>" rects "${svg}")
foreach(rect ${rects})
  set(values)
  foreach(attribute x y width height)
    if(NOT rect MATCHES " ${attribute}=\"([0-9]+)\"")
      message(FATAL_ERROR "${SVG}: ${rect}: ${attribute} is not a whole number")
    endif()
    list(APPEND values ${CMAKE_MATCH_1})
  endforeach()
  list(GET values 0 x)
  list(GET values 1 y)
  list(GET values 2 w)
  list(GET values 3 h)
  math(EXPR right "${x} + ${w}")
  math(EXPR bottom "${y} + ${h}")
  if(right GREATER size OR bottom GREATER size)
    message(FATAL_ERROR "${SVG}: ${rect}: beyond the ${size}x${size} icon")
  endif()
  if(NOT rect MATCHES " fill=\"#([0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])\"")
    message(FATAL_ERROR "${SVG}: ${rect}: fill is not #rrggbb")
  endif()
  list(APPEND lines "    {${x}, ${y}, ${w}, ${h}, 0x${CMAKE_MATCH_1}},")
endforeach()

list(JOIN lines "\n" lines)
file(WRITE ${OUT}.new
     "// Made from ${name} by cmake/window_icon.cmake.\n"
     "constexpr int ICON_SIZE = ${size};\n"
     "constexpr IconRect ICON_RECTS[] = {\n${lines}\n};\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)

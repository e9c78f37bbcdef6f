# Writes carryon.exe's resource script (cmake -DTEMPLATE=carryon.rc.in
# -DSVG=icon.svg -DOUTPUT=carryon.rc -DVERSION=1.2.3 -DDESCRIPTION=...
# -DLICENSE=LICENSE -P windows_resource.cmake): the template with the
# version and the icon filled in.
#
# The icon is the web edition's (icon.svg): two cells of the game's text
# screen, a C and the underline cursor, light grey on black. Its path is
# made of rectangles on a grid of 8 x 16 pixel cells (M x y h w v h h -w z);
# the two cells, 16 x 16 units, are drawn here at 16, 32 and 48 pixels, as
# the RT_ICON images of one RT_GROUP_ICON: each a BITMAPINFOHEADER, its
# 32-bit pixels bottom row first, and an AND mask of zeros (every pixel
# opaque). Everything is a function of the inputs alone.
cmake_minimum_required(VERSION 3.25)

set(units 16)
file(READ ${SVG} svg)
if(NOT svg MATCHES "<path fill=\"#([0-9a-fA-F]+)\" d=\"([^\"]*)\"")
  message(FATAL_ERROR "${SVG}: no <path fill=\"#...\" d=\"...\"> to draw the icon from")
endif()
set(ink ${CMAKE_MATCH_1})
set(path ${CMAKE_MATCH_2})
if(NOT svg MATCHES "<rect [^>]*fill=\"#([0-9a-fA-F]+)\"")
  message(FATAL_ERROR "${SVG}: no background <rect fill=\"#...\">")
endif()
set(paper ${CMAKE_MATCH_1})

# A colour #rgb or #rrggbb as the pixel's dword: alpha, red, green, blue.
function(pixel_of colour out)
  string(TOUPPER ${colour} colour)
  if(colour MATCHES "^(.)(.)(.)$")
    set(colour "${CMAKE_MATCH_1}${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_2}${CMAKE_MATCH_3}${CMAKE_MATCH_3}")
  endif()
  if(NOT colour MATCHES "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$")
    message(FATAL_ERROR "${SVG}: the colour #${colour} is not #rgb or #rrggbb")
  endif()
  set(${out} "0xFF${colour}L" PARENT_SCOPE)
endfunction()
pixel_of(${ink} ink_pixel)
pixel_of(${paper} paper_pixel)

# The grid: one string of 0 (paper) and 1 (ink) per unit row, top first.
string(REPEAT "0" ${units} blank_row)
foreach(y RANGE 0 15)
  set(row_${y} ${blank_row})
endforeach()
string(REGEX MATCHALL "M[0-9]+ [0-9]+h[0-9]+v[0-9]+h-[0-9]+z" rectangles "${path}")
string(REGEX REPLACE "M[0-9]+ [0-9]+h[0-9]+v[0-9]+h-[0-9]+z" "" rest "${path}")
if(NOT rest STREQUAL "" OR NOT rectangles)
  message(FATAL_ERROR "${SVG}: the icon's path is not made of rectangles (left over: '${rest}')")
endif()
foreach(rectangle IN LISTS rectangles)
  string(REGEX MATCH "M([0-9]+) ([0-9]+)h([0-9]+)v([0-9]+)h-([0-9]+)z" _ ${rectangle})
  set(x ${CMAKE_MATCH_1})
  set(top ${CMAKE_MATCH_2})
  set(w ${CMAKE_MATCH_3})
  math(EXPR bottom "${top} + ${CMAKE_MATCH_4} - 1")
  math(EXPR after "${x} + ${w}")
  if(after GREATER units OR bottom GREATER_EQUAL units OR NOT CMAKE_MATCH_5 EQUAL w)
    message(FATAL_ERROR "${SVG}: the rectangle ${rectangle} is not inside the two cells")
  endif()
  string(REPEAT "1" ${w} ink_run)
  foreach(y RANGE ${top} ${bottom})
    string(SUBSTRING ${row_${y}} 0 ${x} before)
    string(SUBSTRING ${row_${y}} ${after} -1 behind)
    set(row_${y} "${before}${ink_run}${behind}")
  endforeach()
endforeach()

# One image of `scale` pixels a unit: its header, pixels and mask as the
# resource script's words and dwords, and its size in bytes.
function(draw_image scale out_data out_bytes)
  math(EXPR size "${units} * ${scale}")
  math(EXPR height "2 * ${size}")
  math(EXPR mask_words "(${size} + 31) / 32 * 2 * ${size}")
  math(EXPR bytes "40 + ${size} * ${size} * 4 + ${mask_words} * 2")
  set(data "  40L, ${size}L, ${height}L, 1, 32, 0L, ${bytes}L, 0L, 0L, 0L, 0L")
  foreach(y RANGE 15 0 -1)
    set(pixels "")
    string(REGEX MATCHALL "." cells ${row_${y}})
    foreach(cell IN LISTS cells)
      if(cell)
        set(p ${ink_pixel})
      else()
        set(p ${paper_pixel})
      endif()
      foreach(k RANGE 1 ${scale})
        list(APPEND pixels ${p})
      endforeach()
    endforeach()
    list(JOIN pixels ", " line)
    foreach(k RANGE 1 ${scale})
      string(APPEND data ",\n  ${line}")
    endforeach()
  endforeach()
  string(REPEAT "0, " ${mask_words} mask)
  string(REGEX REPLACE ", $" "" mask "${mask}")
  string(APPEND data ",\n  ${mask}")
  set(${out_data} "${data}" PARENT_SCOPE)
  set(${out_bytes} ${bytes} PARENT_SCOPE)
endfunction()

set(icon "// The icon: images 1 to 3 (RT_ICON), and the group that lists them (RT_GROUP_ICON).\n")
set(group "  0, 1, 3")
set(id 0)
foreach(scale 1 2 3)
  math(EXPR id "${id} + 1")
  draw_image(${scale} data bytes)
  string(APPEND icon "${id} 3\nBEGIN\n${data}\nEND\n\n")
  math(EXPR size "${units} * ${scale}")
  math(EXPR width_height "${size} + ${size} * 256")
  string(APPEND group ",\n  ${width_height}, 0, 1, 32, ${bytes}L, ${id}")
endforeach()
string(APPEND icon "1 14\nBEGIN\n${group}\nEND")

# The version as the resource's four numbers, and the copyright line of
# the licence.
string(REPLACE "." "," CARRYON_VERSION_COMMAS "${VERSION},0")
set(CARRYON_VERSION ${VERSION})
set(CARRYON_DESCRIPTION ${DESCRIPTION})
file(STRINGS ${LICENSE} copyright REGEX "^Copyright" LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" CARRYON_AUTHORS "${copyright}")
set(CARRYON_COPYRIGHT ${copyright})
set(CARRYON_ICON ${icon})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)

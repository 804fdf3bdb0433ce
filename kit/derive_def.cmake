# cmake -DIN=MODULE_DEF -DOUT=DEF -DSIDE=published|mingw -P derive_def.cmake
#
# The .def an import library is made from: the module's .def with one side of each
# "PUBLISHED = MINGW" alias. lorvane.lib, for Microsoft's toolchain, takes the names published
# under the platform compiler's decorations; liblorvane.dll.a takes the names g++ gives the same
# declarations. A plain name that is no alias's mingw side is a C export, the same for both, and
# goes to both. Comment lines start with ';', which would split a CMake list, so only the other
# lines are read.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
file(STRINGS "${IN}" lines REGEX "^[^;]")
set(mingw_sides "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([^ \t=]+)[ \t]*=[ \t]*([^ \t]+)")
        list(APPEND mingw_sides "${CMAKE_MATCH_2}")
    endif()
endforeach()
get_filename_component(source_name "${IN}" NAME)
set(text "; Made from ${source_name} by derive_def.cmake: the ${SIDE} names.\n")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*([^ \t=]+)[ \t]*=[ \t]*([^ \t]+)")
        if(SIDE STREQUAL "published")
            string(APPEND text "    ${CMAKE_MATCH_1}\n")
        else()
            string(APPEND text "    ${CMAKE_MATCH_2}\n")
        endif()
    elseif(line MATCHES "^(LIBRARY|EXPORTS)")
        string(APPEND text "${line}\n")
    elseif(line MATCHES "^[ \t]*([^ \t]+)[ \t]*$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name IN_LIST mingw_sides)
            string(APPEND text "    ${name}\n")
        endif()
    endif()
endforeach()
file(WRITE "${OUT}" "${text}")

# zentrik_artwork(<target>)
#
# Renders the program's bitmaps and icons from src/resources/artwork (artwork.json and its SVG
# files) at build time with our own renderer, at scale 1 and 2, and compiles them into <target>
# as the Qt resource "artwork" (paths :/art/<n>.png, :/art/<n>@2x.png, :/art/icon-<n>-<size>.png).
# Also declares the review program that draws every picture (`make screenshots`).
function(zentrik_artwork target)
  set(sources_dir ${CMAKE_SOURCE_DIR}/src/resources/artwork)
  zentrik_artwork_palette(${target} ${sources_dir}/artwork.json)
  set(out ${CMAKE_BINARY_DIR}/artwork)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${sources_dir}/*.json ${sources_dir}/*.svg)
  find_path(ZENTRIK_LIBERATION_DIR LiberationSans-Regular.ttf
            PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation
            NO_DEFAULT_PATH REQUIRED)

  add_executable(zentrik-renderartwork ${CMAKE_SOURCE_DIR}/tools/artwork/renderartwork.cpp)
  set_target_properties(zentrik-renderartwork PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                         ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(zentrik-renderartwork PRIVATE Qt6::Svg Qt6::Gui)

  # The renderer runs during the build on Qt's offscreen platform; in a sanitizer build the
  # leak report of the platform's own allocations must not fail the build.
  add_custom_command(
    OUTPUT ${out}/artwork.qrc
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:zentrik-renderartwork> ${sources_dir} ${ZENTRIK_LIBERATION_DIR} ${out}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/artwork.qrc
    DEPENDS zentrik-renderartwork ${sources}
    COMMENT "Rendering the artwork"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/qrc_artwork.cpp
    COMMAND Qt6::rcc --name artwork --output ${out}/qrc_artwork.cpp ${out}/artwork.qrc
    DEPENDS ${out}/artwork.qrc Qt6::rcc
    COMMENT "Packing the artwork"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/qrc_artwork.cpp)

  zentrik_screenshots(artwork SOURCES ${CMAKE_SOURCE_DIR}/tools/artwork/artworksheet.cpp
                      DEPS skin)
endfunction()

# zentrik_artwork_palette(<target> <artwork.json>)
#
# Writes the artwork's palette as C++ constants (<build>/generated/skin/artworkpalette.h, namespace
# skin::artpalette, one `k<Name>` 0xAARRGGBB value per palette entry), so that what the windows
# draw themselves takes the very colours the bitmaps are drawn with. It is written when the
# build is configured, and the configuration runs again whenever artwork.json changes.
function(zentrik_artwork_palette target json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json})
  file(READ ${json} table)
  string(JSON count LENGTH "${table}" palette)
  set(lines "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON name MEMBER "${table}" palette ${index})
    string(JSON value GET "${table}" palette ${name})
    if(NOT value MATCHES "^#[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]$")
      message(FATAL_ERROR "artwork.json: palette colour ${name} is \"${value}\", not #rrggbb")
    endif()
    string(SUBSTRING "${name}" 0 1 head)
    string(SUBSTRING "${name}" 1 -1 tail)
    string(TOUPPER "${head}" head)
    string(SUBSTRING "${value}" 1 -1 hex)
    string(TOLOWER "${hex}" hex)
    string(APPEND lines "inline constexpr std::uint32_t k${head}${tail} = 0xff${hex}u;\n")
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${out}/skin/artworkpalette.h @ONLY CONTENT [[
#pragma once
// Generated from src/resources/artwork/artwork.json; change the palette there. The artwork's
// colours as 0xAARRGGBB values (a QRgb), the one palette the bitmaps and the windows share.
#include <cstdint>

namespace skin::artpalette {

@lines@
} // namespace skin::artpalette
]])
  target_include_directories(${target} PUBLIC ${out})
endfunction()

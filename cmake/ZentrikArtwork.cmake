# zentrik_artwork(<target>)
#
# Renders the program's bitmaps and icons from src/resources/artwork (artwork.json and its SVG
# files) at build time with our own renderer, at scale 1 and 2, and compiles them into <target>
# as the Qt resource "artwork" (paths :/art/<n>.png, :/art/<n>@2x.png, :/art/icon-<n>-<size>.png).
# Also declares the review program that draws every picture (`make screenshots`).
function(zentrik_artwork target)
  set(sources_dir ${CMAKE_SOURCE_DIR}/src/resources/artwork)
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

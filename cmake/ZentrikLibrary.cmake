# zentrik_library(<name> SOURCES ... [DEPS ...])
#
# Declares the library of one folder of src/. Its headers are published through a private
# include root that holds a single link, <build>/include/<name>/<name> -> src/<name>, so code
# writes #include "<name>/header.h" and a target sees only the headers of the libraries it
# links: an include across a layer that is not declared fails to compile.
function(zentrik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endif()
  if(ARG_SOURCES)
    set(scope PUBLIC)
    add_library(zentrik_${name} STATIC ${ARG_SOURCES})
  else()
    set(scope INTERFACE)
    add_library(zentrik_${name} INTERFACE)
  endif()
  target_include_directories(zentrik_${name} ${scope} ${root})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(zentrik_${name} ${scope} zentrik_${dep})
  endforeach()
  foreach(dep IN LISTS ARG_PRIVATE_DEPS)
    target_link_libraries(zentrik_${name} PRIVATE ${dep})
  endforeach()
  target_link_libraries(zentrik_${name} ${scope} Threads::Threads)
endfunction()

# zentrik_test(<name> SOURCES ... DEPS ...): one GoogleTest executable, registered with CTest.
function(zentrik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PRIVATE zentrik_${dep})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # Each property holds one value only: a list value would be split by the discovery script.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ZENTRIK_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                  ENVIRONMENT_MODIFICATION "ZENTRIK_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()

# zentrik_qttest(<name> SOURCES ... DEPS ...): one Qt Test executable, registered with CTest and
# run on Qt's offscreen platform, so no display is needed.
function(zentrik_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                           AUTOMOC ON)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PRIVATE zentrik_${dep})
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZENTRIK_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZENTRIK_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# zentrik_screenshots(<name> SOURCES ... DEPS ...): a program that renders windows into PNG
# files for review; `make screenshots` runs every one of them.
function(zentrik_screenshots name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(screenshots-${name} ${ARG_SOURCES})
  set_target_properties(screenshots-${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/screenshooters AUTOMOC ON)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(screenshots-${name} PRIVATE zentrik_${dep})
  endforeach()
  target_link_libraries(screenshots-${name} PRIVATE ${ARG_LIBS} Qt6::Widgets)
endfunction()

# Helpers that give every target the same warnings, sanitizers and layout.

set(WAVRO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)
if(WAVRO_WERROR)
  list(APPEND WAVRO_WARNINGS -Werror)
  # GCC 12 at -O3 reports overlaps and bounds inside the standard library's string code and on
  # variable-length format records that are not there; they stay warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND WAVRO_WARNINGS -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow)
  endif()
endif()

if(WAVRO_SANITIZE AND WAVRO_TSAN)
  message(FATAL_ERROR "WAVRO_SANITIZE and WAVRO_TSAN cannot be combined")
endif()
if(WAVRO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(WAVRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(wavro_strict target)
  target_compile_options(${target} PRIVATE ${WAVRO_WARNINGS})
endfunction()

# Library names given to the helpers below: imported targets (Qt6::Core), link flags and
# generator expressions are taken as they are; every other name must be a target of this build,
# which wavro_check_library_names() verifies once every folder is read, so a misspelt name stops
# the configuration instead of becoming a linker flag.
function(wavro_existing out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(NOT (lib MATCHES "::" OR lib MATCHES "^-" OR lib MATCHES "^\\$<"))
      set_property(GLOBAL APPEND PROPERTY WAVRO_NAMED_LIBRARIES ${lib})
    endif()
    list(APPEND result ${lib})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(wavro_check_library_names)
  get_property(names GLOBAL PROPERTY WAVRO_NAMED_LIBRARIES)
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    if(NOT TARGET ${name} AND NOT name STREQUAL CMAKE_DL_LIBS AND NOT name IN_LIST CMAKE_DL_LIBS)
      message(FATAL_ERROR "A folder names the library '${name}', which is no target of this build")
    endif()
  endforeach()
endfunction()

# Collects the link closure of a target: everything it links, publicly or privately (a static
# library's private libraries are linked into the program too), and so on down.
function(_wavro_link_closure target out)
  set(seen ${${out}})
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
    endif()
    set(links)
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:X> and $<TARGET_NAME_IF_EXISTS:X> name X; other expressions are not followed.
      string(REGEX REPLACE "^\\$<(LINK_ONLY|TARGET_NAME_IF_EXISTS):(.*)>$" "\\2" link "${link}")
      if(TARGET ${link})
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when one of the given targets reaches Qt Gui or Qt Widgets through its
# link closure: those targets make up the engine and what lies under it, and the command-line
# program must start without a window library.
function(wavro_check_no_gui)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "wavro_check_no_gui: no target '${target}'")
    endif()
    set(closure)
    _wavro_link_closure(${target} closure)
    foreach(gui Qt6::Gui Qt6::Widgets Qt6::GuiPrivate Qt6::WidgetsPrivate)
      if(TARGET ${gui})
        get_target_property(gui_real ${gui} ALIASED_TARGET)
        if(${gui} IN_LIST closure OR (gui_real AND gui_real IN_LIST closure))
          message(FATAL_ERROR
            "${target} links ${gui}: the engine and the layers under it may not link a window library")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# wavro_library(NAME [SOURCES ...] [LIBS ...] [PRIVATE_LIBS ...] [TEST_LIBS ...] [TEST_GUI])
# Without SOURCES, every .cpp and .h of the calling folder (not its sub-folders) is taken; a
# folder without sources makes no target yet. The folder's tests/ sub-folder becomes the test
# program NAME_tests: through its own CMakeLists.txt when it has one, else from every .cpp in it,
# linked with NAME and TEST_LIBS (TEST_GUI: the tests run with a QApplication).
function(wavro_library name)
  cmake_parse_arguments(A "TEST_GUI" "" "SOURCES;LIBS;PRIVATE_LIBS;TEST_LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  wavro_existing(libs ${A_LIBS})
  wavro_existing(private_libs ${A_PRIVATE_LIBS})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${libs} PRIVATE ${private_libs})
  wavro_strict(${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES WAVRO_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY WAVRO_LIBRARIES ${name})

  if(WAVRO_BUILD_TESTS AND IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
      add_subdirectory(tests)
    else()
      file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
      if(test_sources)
        set(gui)
        if(A_TEST_GUI)
          set(gui GUI)
        endif()
        wavro_test(${name}_tests ${gui} SOURCES ${test_sources} LIBS ${name} ${A_TEST_LIBS})
      endif()
    endif()
  endif()
endfunction()

# wavro_test(NAME [GUI] [SOURCES ...] LIBS ...)
# A GoogleTest program in build/bin. Each test gets its own temporary folder and its own
# XDG_CONFIG_HOME (see tests/support). GUI tests run with a QApplication on the offscreen platform.
# Every test carries its program's name as a label, so `ctest -L NAME` runs one program's tests.
function(wavro_test name)
  if(NOT WAVRO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  wavro_existing(libs ${A_LIBS})
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    set(main wavro_testmain_gui)
  else()
    set(main wavro_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${libs} ${main} wavro_testsupport GTest::gtest GTest::gmock)
  wavro_strict(${name})
  # A test program's own code is checks and set-up, not the work it checks, and optimising
  # GoogleTest's macros under the sanitizers costs half of the build: the libraries under test
  # keep the build's optimisation, the test sources are not optimised.
  if(WAVRO_SANITIZE OR WAVRO_TSAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${name})
endfunction()

# The floors of the tree, lowest first: a folder's code includes and links only its own floor and
# the floors under it. A folder takes the floor of the longest prefix listed here.
set(WAVRO_FLOORS
  "foundation 0" "platform 1" "uipack 1" "common 2"
  "converter/decoding 3" "converter/encoding 3" "converter/control 3"
  "converter/desktop 4"
  "converter/dialogs 5" "converter/settings 5" "converter/window 5" "converter/resources 5"
  "viewer 5"
  "converter/app 6" "converter/settings/screens 6" "converter/window/screens 6" "viewer/app 6"
  "uipack/tools 6" "cli 6" "bench 6" "fuzz 6")
set(WAVRO_FLOOR_NAMES "the foundation" "the platform layer" "the shared classes" "the engine"
  "the desktop helpers" "the user interface" "the programs")
# Arrows refused although they run downwards, each with its reason.
set(WAVRO_REFUSED_ARROWS
  "cli>platform/wmf|the WMA system profile count is converter/encoding's (systemprofilecount.h)")

# Sets out to the floor of a path relative to the source tree, or -1 when no listed folder holds it.
function(_wavro_floor path out)
  set(best -1)
  set(best_length 0)
  foreach(entry IN LISTS WAVRO_FLOORS)
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 prefix)
    list(GET entry 1 floor)
    string(LENGTH "${prefix}" length)
    if((path STREQUAL prefix OR path MATCHES "^${prefix}/") AND length GREATER best_length)
      set(best ${floor})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

# Appends to problems the arrow from the path from to the path to when it runs up a floor or is
# one of the refused arrows.
function(_wavro_check_arrow from to what found_var)
  _wavro_floor("${from}" from_floor)
  _wavro_floor("${to}" to_floor)
  set(found ${${found_var}})
  if(from_floor GREATER_EQUAL 0 AND to_floor GREATER from_floor)
    list(GET WAVRO_FLOOR_NAMES ${from_floor} from_name)
    list(GET WAVRO_FLOOR_NAMES ${to_floor} to_name)
    list(APPEND found "${from} ${what} ${to}: ${from_name} may not reach up to ${to_name}")
  endif()
  foreach(refused IN LISTS WAVRO_REFUSED_ARROWS)
    string(REGEX MATCH "^([^>]*)>([^|]*)\\|(.*)$" ignored "${refused}")
    set(source_prefix "${CMAKE_MATCH_1}")
    set(target_prefix "${CMAKE_MATCH_2}")
    set(reason "${CMAKE_MATCH_3}")
    if((from STREQUAL source_prefix OR from MATCHES "^${source_prefix}/") AND
       (to STREQUAL target_prefix OR to MATCHES "^${target_prefix}/"))
      list(APPEND found "${from} ${what} ${to}: ${reason}")
    endif()
  endforeach()
  set(${found_var} "${found}" PARENT_SCOPE)
endfunction()

# Stops the configuration when a source file of the tree (tests aside: they may reach anything
# they check) includes a header of a higher floor, or a library of the tree links one, or either
# draws a refused arrow.
function(wavro_check_layers)
  set(problems)
  set(sources)
  foreach(entry IN LISTS WAVRO_FLOORS)
    string(REPLACE " " ";" entry "${entry}")
    list(GET entry 0 prefix)
    file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${prefix}/*.h ${PROJECT_SOURCE_DIR}/${prefix}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  foreach(source IN LISTS sources)
    if(source MATCHES "(^|/)tests/")
      continue()
    endif()
    _wavro_floor("${source}" floor)
    if(floor LESS 0)
      continue()
    endif()
    file(STRINGS ${PROJECT_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
      _wavro_check_arrow("${source}" "${header}" "includes" problems)
    endforeach()
  endforeach()
  get_property(libraries GLOBAL PROPERTY WAVRO_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} WAVRO_FOLDER)
    get_target_property(links ${library} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(TARGET ${link})
        get_target_property(link_folder ${link} WAVRO_FOLDER)
        if(link_folder)
          _wavro_check_arrow("${folder}" "${link_folder}" "links" problems)
        endif()
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Arrows against the layers:\n  ${text}")
  endif()
endfunction()

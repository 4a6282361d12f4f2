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

# Targets named in LIBS, PRIVATE_LIBS and TEST_LIBS may not exist yet (folders appear as their
# work lands): a missing target is skipped. Use exact names.
function(wavro_existing out)
  set(result)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "::" OR lib MATCHES "^-" OR lib MATCHES "^\\$<")
      list(APPEND result ${lib})
    else()
      list(APPEND result "$<TARGET_NAME_IF_EXISTS:${lib}>")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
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
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

# Helpers that give every target the same warnings, sanitizers and layout.

set(WAVRO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)
if(WAVRO_WERROR)
  list(APPEND WAVRO_WARNINGS -Werror)
endif()

if(WAVRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(wavro_strict target)
  target_compile_options(${target} PRIVATE ${WAVRO_WARNINGS})
endfunction()

# wavro_library(NAME [SOURCES ...] [LIBS ...] [PRIVATE_LIBS ...])
# Without SOURCES, every .cpp and .h of the calling folder (not its sub-folders) is taken.
function(wavro_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  wavro_strict(${name})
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
  add_executable(${name} ${A_SOURCES})
  if(A_GUI)
    set(main wavro_testmain_gui)
  else()
    set(main wavro_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${main} wavro_testsupport GTest::gtest GTest::gmock)
  wavro_strict(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()

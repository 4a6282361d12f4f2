# Libraries come from Debian's -dev packages (see install-deps.sh).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libswresample libavutil)
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
find_package(LibXml2 REQUIRED)  # the WMA profiles' text
find_package(Threads REQUIRED)
if(WAVRO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(WAVRO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

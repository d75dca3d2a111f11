# Imported targets for the system libraries. Include folders are marked SYSTEM so that warnings from
# third-party headers (OpenCV's enum arithmetic under C++20 above all) stay out of our build output.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Debian splits OpenCV into per-module packages and ships its CMake config only with the meta package.
foreach(mod core imgproc imgcodecs)
  if(NOT TARGET opencv_${mod})
    find_library(OPENCV_${mod}_LIB opencv_${mod} REQUIRED)
    add_library(opencv_${mod} SHARED IMPORTED GLOBAL)
    set_target_properties(opencv_${mod} PROPERTIES
      IMPORTED_LOCATION ${OPENCV_${mod}_LIB}
      INTERFACE_INCLUDE_DIRECTORIES /usr/include/opencv4
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES /usr/include/opencv4)
  endif()
endforeach()
target_link_libraries(opencv_imgproc INTERFACE opencv_core)
target_link_libraries(opencv_imgcodecs INTERFACE opencv_imgproc opencv_core)

find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF REQUIRED)
find_package(Iconv)

pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libavdevice)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)
find_package(LibXml2 REQUIRED)

find_library(HPDF_LIB hpdf REQUIRED)
add_library(hpdf SHARED IMPORTED GLOBAL)
set_target_properties(hpdf PROPERTIES IMPORTED_LOCATION ${HPDF_LIB})

if(NOT SUITE_TSAN)
  # Folders with Qt classes turn on CMAKE_AUTOMOC / CMAKE_AUTORCC in their own CMakeLists.txt.
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Network Multimedia Test)
endif()

find_package(benchmark)

# Every outside library the project uses, found once so modules only name targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(absl CONFIG REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(EXPAT REQUIRED)
find_package(Eigen3 CONFIG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest CONFIG REQUIRED)
find_package(benchmark CONFIG REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(OpenGL COMPONENTS EGL)

# pkg-config packages become PkgConfig::<name> targets.
foreach(pc minizip libzstd libwebp libwebpmux libwebpdemux libbrotlienc libwoff2enc glesv2 egl
           lcms2 fontconfig harfbuzz harfbuzz-subset libhwy cairo libturbojpeg libtiff-4 2geom nettle)
  string(REPLACE "-" "_" var ${pc})
  pkg_check_modules(${var} QUIET IMPORTED_TARGET ${pc})
endforeach()
# libcurl is Debian's GnuTLS build (libcurl4-gnutls-dev); libxml2 parses HTML pages.
pkg_check_modules(libcurl QUIET IMPORTED_TARGET libcurl)
pkg_check_modules(libxml2 QUIET IMPORTED_TARGET libxml-2.0)

# Debian ships giflib and Clipper without pkg-config files.
find_library(GIF_LIBRARY gif)
find_path(GIF_INCLUDE_DIR gif_lib.h)
if(GIF_LIBRARY AND GIF_INCLUDE_DIR AND NOT TARGET tovra::gif)
  add_library(tovra::gif UNKNOWN IMPORTED)
  set_target_properties(tovra::gif PROPERTIES IMPORTED_LOCATION ${GIF_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${GIF_INCLUDE_DIR})
endif()
find_library(POLYCLIPPING_LIBRARY polyclipping)
find_path(POLYCLIPPING_INCLUDE_DIR clipper.hpp PATH_SUFFIXES polyclipping)
if(POLYCLIPPING_LIBRARY AND POLYCLIPPING_INCLUDE_DIR AND NOT TARGET tovra::clipper)
  add_library(tovra::clipper UNKNOWN IMPORTED)
  set_target_properties(tovra::clipper PROPERTIES IMPORTED_LOCATION ${POLYCLIPPING_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${POLYCLIPPING_INCLUDE_DIR})
endif()

find_program(NODE_EXECUTABLE node)

# Real V8 from Debian's libnode (unpacked into a private prefix by tools/install-deps.sh).
file(GLOB _libnode_prefixes LIST_DIRECTORIES true /opt/tovra-libnode-*)
list(SORT _libnode_prefixes COMPARE NATURAL ORDER DESCENDING)
find_path(LIBNODE_INCLUDE_DIR v8.h NO_DEFAULT_PATH
          PATHS $ENV{TOVRA_LIBNODE_PREFIX} ${_libnode_prefixes} PATH_SUFFIXES usr/include/node)
find_library(LIBNODE_LIBRARY NAMES node NO_DEFAULT_PATH
             PATHS $ENV{TOVRA_LIBNODE_PREFIX} ${_libnode_prefixes} PATH_SUFFIXES usr/lib/x86_64-linux-gnu)
if(LIBNODE_INCLUDE_DIR AND LIBNODE_LIBRARY AND NOT TARGET tovra::v8)
  add_library(tovra::v8 SHARED IMPORTED)
  set_target_properties(tovra::v8 PROPERTIES IMPORTED_LOCATION ${LIBNODE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${LIBNODE_INCLUDE_DIR})
  get_filename_component(_libnode_dir ${LIBNODE_LIBRARY} DIRECTORY)
  target_link_options(tovra::v8 INTERFACE "LINKER:-rpath,${_libnode_dir}")
endif()

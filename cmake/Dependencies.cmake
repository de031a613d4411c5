# Third-party libraries, all from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The tests only: `make run` builds the app without them (`make test` installs the framework).
find_package(GTest QUIET)
find_package(benchmark QUIET)
find_package(nlohmann_json 3 REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The sound library under SDL's audio, whose diagnostics the app takes over.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xcb xcb-shm)
# The window's pictures on a Wayland desktop go to the compositor through the Wayland client library.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
# FFmpeg's libraries bring some sixty more with them (codecs, network protocols, hardware access)
# that cost every start a good part of its time, though most starts never decode or encode
# anything: the programs link stubs that load them at the first call into one of them.
include(${CMAKE_CURRENT_LIST_DIR}/LazyLibraries.cmake)
vistrel_lazy_library(vistrel_ffmpeg ${FFMPEG_LINK_LIBRARIES})
set_property(TARGET PkgConfig::FFMPEG PROPERTY INTERFACE_LINK_LIBRARIES vistrel_ffmpeg)
# The screen of a Wayland session: the desktop's portal over D-Bus (sd-bus, which brings no
# object system of its own into the process) and the picture over PipeWire. Loaded at the first
# Wayland recording, like FFmpeg: an X11 user never pays for them.
pkg_check_modules(PIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
vistrel_lazy_library(vistrel_pipewire ${PIPEWIRE_LINK_LIBRARIES})
set_property(TARGET PkgConfig::PIPEWIRE PROPERTY INTERFACE_LINK_LIBRARIES vistrel_pipewire)
pkg_check_modules(SDBUS REQUIRED IMPORTED_TARGET libsystemd)
vistrel_lazy_library(vistrel_sdbus ${SDBUS_LINK_LIBRARIES})
set_property(TARGET PkgConfig::SDBUS PROPERTY INTERFACE_LINK_LIBRARIES vistrel_sdbus)
# Device input: the camera (its headers only: the library is loaded at the first camera use).
pkg_check_modules(AVDEVICE REQUIRED IMPORTED_TARGET libavdevice)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(MUJS REQUIRED IMPORTED_TARGET mujs)

# libyuv ships no pkg-config file on Debian.
find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
find_library(LIBYUV_LIBRARY yuv REQUIRED)
add_library(libyuv::libyuv UNKNOWN IMPORTED)
set_target_properties(libyuv::libyuv PROPERTIES
  IMPORTED_LOCATION "${LIBYUV_LIBRARY}" INTERFACE_INCLUDE_DIRECTORIES "${LIBYUV_INCLUDE_DIR}")

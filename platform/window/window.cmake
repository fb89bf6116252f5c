# On Windows the window is a native one (windows/window_win32.cpp) on the
# same frame drawing and square-wave speaker.
if(WIN32)
  set(VELKOR_WINDOW_BACKEND ON CACHE INTERNAL "")
  target_sources(velkor_platform PRIVATE
    window/frame_render.cpp
    window/square_wave.cpp
    window/window_machine.cpp
    windows/window_keys_win32.cpp
    windows/window_win32.cpp)
  target_link_libraries(velkor_platform PUBLIC dwmapi gdi32 winmm)
  return()
endif()

# The window backend on SDL2: its own object library, folded into
# velkor_platform when SDL2 is found; otherwise a stand-in that says the
# build has no window display.
find_package(SDL2 CONFIG QUIET)
set(VELKOR_SDL2_TARGET "")
if(TARGET SDL2::SDL2)
  set(VELKOR_SDL2_TARGET SDL2::SDL2)
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VELKOR_SDL2 QUIET IMPORTED_TARGET sdl2)
    if(VELKOR_SDL2_FOUND)
      set(VELKOR_SDL2_TARGET PkgConfig::VELKOR_SDL2)
    endif()
  endif()
endif()

if(VELKOR_SDL2_TARGET)
  message(STATUS "Window backend: on (SDL2)")
  set(VELKOR_WINDOW_BACKEND ON CACHE INTERNAL "")
  # With the X libraries the keys are read from the X connection on a
  # thread of their own; without them SDL's key events serve.
  find_package(X11 QUIET)
  if(X11_FOUND AND X11_Xkb_FOUND)
    set(velkor_key_reader window/x_key_reader.cpp)
  else()
    set(velkor_key_reader window/x_key_reader_absent.cpp)
  endif()
  add_library(velkor_window OBJECT
    window/frame_render.cpp
    window/square_wave.cpp
    window/window_keys.cpp
    window/window_machine.cpp
    window/window_open.cpp
    window/window_pc.cpp
    ${velkor_key_reader})
  target_include_directories(velkor_window PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velkor_window PUBLIC ${VELKOR_SDL2_TARGET} Threads::Threads)
  target_sources(velkor_platform PRIVATE $<TARGET_OBJECTS:velkor_window>)
  target_link_libraries(velkor_platform PRIVATE ${VELKOR_SDL2_TARGET})
  if(X11_FOUND AND X11_Xkb_FOUND)
    target_link_libraries(velkor_window PUBLIC X11::X11)
    target_link_libraries(velkor_platform PRIVATE X11::X11)
  endif()
else()
  message(STATUS "Window backend: off (SDL2 not found)")
  set(VELKOR_WINDOW_BACKEND OFF CACHE INTERNAL "")
  target_sources(velkor_platform PRIVATE window/window_absent.cpp)
endif()

if(VELKOR_WINDOW_BACKEND)
  velkor_test(window_test
    SOURCES window/window_test.cpp
    LIBS velkor_platform ${VELKOR_SDL2_TARGET})
  if(X11_FOUND)
    velkor_test(window_e2e_test
      SOURCES window/window_e2e_test.cpp window/x_close_request.cpp
      LIBS velkor_platform velkor_run_program X11::X11 PNG::PNG)
    # Each test starts its own virtual display on a number Xvfb picks, so
    # they run side by side.
    if(TARGET window_e2e_test)
      add_dependencies(window_e2e_test pcprobe)
    endif()
  endif()
endif()

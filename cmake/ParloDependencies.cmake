# Every external library is found here, once, for the whole tree; the modules only link the
# imported targets. The plug-ins-only build (mingw) has no Qt: it needs threads, the Win32
# system libraries (named directly by the targets) and GoogleTest.
find_package(Threads REQUIRED)

if(NOT WIN32)
  # Xlib with XInput2 and XTest: the plug-ins' key listener and text insertion, and the tests
  # and benchmarks that inject keys on the X display.
  find_package(X11 REQUIRED)
endif()

if(NOT PARLO_PLUGINS_ONLY)
  set(_parlo_qt_components Core Concurrent Gui Widgets Network Sql Svg Multimedia Test)
  if(UNIX AND NOT APPLE)
    list(APPEND _parlo_qt_components DBus)  # the keychain's Secret Service check
  endif()
  find_package(Qt6 6.4 REQUIRED COMPONENTS ${_parlo_qt_components})
  find_package(QCoro6 REQUIRED COMPONENTS Core Network)
  qcoro_enable_coroutines()
  find_package(Qt6Keychain REQUIRED)
  find_package(SQLite3 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  if(UNIX AND NOT APPLE)
    # Recording on Linux reads the audio server directly.
    pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
  endif()
  # The devserver's speech engine: the recogniser, its model folder and a resampler to the
  # model's 16 kHz.
  pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx)
  # Debian's pocketsphinx.pc also names /usr/include/sphinxbase, which its packages do not
  # create; CMake refuses an imported target with a folder that does not exist.
  get_target_property(_parlo_ps_includes PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER _parlo_ps_includes EXCLUDE REGEX "^/usr/include/sphinxbase$")
  set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_parlo_ps_includes}")
  pkg_get_variable(POCKETSPHINX_MODEL_DIR pocketsphinx modeldir)
  pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
  # ed25519 for update packages (the app checks, the devserver signs)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()

if(PARLO_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    # Cross builds find no GoogleTest for their target: build it from the distribution's
    # sources.
    set(_parlo_gtest_source /usr/src/googletest)
    if(NOT EXISTS ${_parlo_gtest_source}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest sources not found in ${_parlo_gtest_source} (libgtest-dev)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${_parlo_gtest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  endif()
endif()

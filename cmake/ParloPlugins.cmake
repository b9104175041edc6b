# Shared settings of the plug-in libraries: named exactly after the plug-in (no "lib"), placed
# together in <build>/plugins, exporting nothing but their registration function.
function(parlo_plugin_library target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_STANDARD 17
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
endfunction()

# The Windows cross-build has no Qt: only the plug-ins, their wire library and their
# GoogleTest suites, with GoogleTest built from the distribution's sources.
set(PARLO_PLUGIN_MODULES platform_channels parlo_native_tools quillpost)
macro(parlo_plugins_only_setup)
  set(CMAKE_AUTOMOC OFF)
  if(PARLO_BUILD_TESTS AND NOT TARGET GTest::gtest)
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
endmacro()

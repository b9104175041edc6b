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
# GoogleTest suites.
set(PARLO_PLUGIN_MODULES platform_channels parlo_native_tools quillpost)

# The keyboard listener and the USB HID service of the plug-in, as a static library of their own
# so they are tested on their own before the channels use them. Plain C++17, no Qt.
set(_input_dir ${CMAKE_CURRENT_LIST_DIR})
set(_input_sources
  ${_input_dir}/common/hid_guarded_callback.h
  ${_input_dir}/common/hid_service.h
  ${_input_dir}/common/keyboard_listener.h)
if(WIN32)
  list(APPEND _input_sources
    ${_input_dir}/win32/keyboard_hook_win32.cpp
    ${_input_dir}/win32/keyboard_hook_win32.h
    ${_input_dir}/win32/hid_service_win32.cpp
    ${_input_dir}/win32/hid_service_win32.h)
else()
  list(APPEND _input_sources
    ${_input_dir}/linux/keyboard_hook_x11.cpp
    ${_input_dir}/linux/keyboard_hook_x11.h
    ${_input_dir}/linux/keyboard_keysym_map.cpp
    ${_input_dir}/linux/keyboard_keysym_map.h
    ${_input_dir}/linux/hid_service_linux.cpp
    ${_input_dir}/linux/hid_service_linux.h)
endif()

add_library(parlo_native_tools_input STATIC ${_input_sources})
target_include_directories(parlo_native_tools_input PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(parlo_native_tools_input PROPERTIES
  CXX_STANDARD 17
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(parlo_native_tools_input PUBLIC platform_channels quillpost_native_owners)
if(WIN32)
  target_link_libraries(parlo_native_tools_input PUBLIC setupapi hid Threads::Threads)
else()
  target_link_libraries(parlo_native_tools_input PUBLIC X11::X11 X11::Xi Threads::Threads)
endif()

if(PARLO_BUILD_TESTS)
  if(WIN32)
    # Needs a GoogleTest built for Windows; without one the test is not registered.
    if(TARGET GTest::gtest OR GTest_FOUND)
      parlo_add_gtest(NAME parlo_native_tools_input_win32_test
      SOURCES ${_input_dir}/tests/keyboard_hook_win32_test.cpp
              ${_input_dir}/tests/hid_service_win32_test.cpp
      LIBS parlo_native_tools_input)
    else()
      message(WARNING "No GoogleTest for Windows: parlo_native_tools_input_win32_test not built")
    endif()
  else()
    parlo_add_gtest(NAME parlo_native_tools_input_test
      SOURCES ${_input_dir}/tests/keyboard_hook_x11_test.cpp
              ${_input_dir}/tests/hid_service_linux_test.cpp
              ${_input_dir}/tests/hid_fixture.h
      LIBS parlo_native_tools_input X11::Xtst
      SANITIZE)
    set_property(TEST parlo_native_tools_input_test APPEND PROPERTY RESOURCE_LOCK x11_input)
  endif()
endif()

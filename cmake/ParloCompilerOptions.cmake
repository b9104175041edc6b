# Warnings and sanitizers for every target of the project.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

option(PARLO_WERROR "Treat compiler warnings as errors (scripts/test turns this on)" OFF)

# Also used by the hand-made cross-builds (parlo_app/widgets/tests).
set(PARLO_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(PARLO_WERROR)
  list(APPEND PARLO_WARNING_FLAGS -Werror)
endif()
add_compile_options(${PARLO_WARNING_FLAGS})
add_compile_definitions(QT_NO_KEYWORDS)

if(PARLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Fails when one of zirk's own objects builds a namespace-scope object at
# start: every run would pay for it, the many that convert a small board
# in the first place. The compilers gather such constructors in a
# function named _GLOBAL__sub_I_...; the runtimes' own are not looked at.
# Run as
#   cmake -DNM=nm -DOBJECTS=a.o;b.o -P static_constructor_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/defined_symbols.cmake)
set(found "")
foreach(object IN LISTS OBJECTS)
  defined_symbols(${object} symbols)
  if(symbols MATCHES "_GLOBAL__sub_I_[^\n]*")
    string(APPEND found "  ${object}: ${CMAKE_MATCH_0}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "objects that build something at start (constinit, or state made by main, avoids it):\n${found}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "none of the ${count} objects builds anything at start")

# Fails when an object built for an instruction set defines a global or
# weak symbol outside that set's namespace: the linker could then hand
# that copy to code built for the baseline, which would run instructions
# the processor may not have. Run as
#   cmake -DNM=nm -DOBJECTS=a.o;b.o -DNAMESPACE=avx2 -P isa_boundary_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/defined_symbols.cmake)
set(strays "")
foreach(object IN LISTS OBJECTS)
  defined_symbols(${object} symbols)
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # "address type name": a global symbol's type is upper case, a weak
    # or unique one's V, W, u, v or w; local ones (t, d, r, b...) stay in.
    # A name in the namespace is mangled as _ZN<length><namespace>...,
    # or _ZZN... and _ZGVZN... for what its functions hold.
    string(LENGTH "${NAMESPACE}" length)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Zuvw]) (.*)$")
      set(name "${CMAKE_MATCH_2}")
      # Type information (_ZTI, _ZTS), which UBSan's function checks emit
      # for every function type, is the same in every object and no code.
      if(NOT name MATCHES "^_Z[A-Z]*N${length}${NAMESPACE}" AND NOT name MATCHES "^_ZT[IS]")
        string(APPEND strays "  ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(strays)
  message(FATAL_ERROR "defined outside namespace ${NAMESPACE} (c++filt shows the names):\n${strays}")
endif()
message(STATUS "every global or weak symbol of ${OBJECTS} is in namespace ${NAMESPACE}")

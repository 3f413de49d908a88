# Checks how zirk links its runtimes, by the libraries its dynamic
# section names: the C++ runtime linked in (SHARED false: no libstdc++,
# and no library at all where it is linked whole), or shared, as a
# distribution's package links it (SHARED true).
#   cmake -DOBJDUMP=objdump -DZIRK=build/zirk -DSHARED=OFF -P runtime_linking_test.cmake
execute_process(COMMAND ${OBJDUMP} -p ${ZIRK} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${ZIRK}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
string(FIND "${needed}" "libstdc++" at)
if(SHARED AND at EQUAL -1)
  message(FATAL_ERROR "zirk was to link the shared C++ runtime, and needs only: ${needed}")
elseif(NOT SHARED AND NOT at EQUAL -1)
  message(FATAL_ERROR "zirk was to have the C++ runtime linked in, and needs: ${needed}")
endif()
message(STATUS "zirk needs: ${needed}")

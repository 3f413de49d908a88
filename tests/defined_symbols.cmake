# What the object checks share: the symbols an object defines, as nm
# lists them ("address type name" a line), a failure of nm failing the
# check. Included by the scripts run with -DNM=nm -DOBJECTS=a.o;b.o.
if(NOT NM)
  message(FATAL_ERROR "no nm to list the symbols of ${OBJECTS} with")
endif()

function(defined_symbols object out_var)
  execute_process(COMMAND ${NM} --defined-only ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}: ${errors}")
  endif()
  set(${out_var} "${symbols}" PARENT_SCOPE)
endfunction()

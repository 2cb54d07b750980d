# Makes the example capture again and compares it with the bundled one.
execute_process(COMMAND ${EMULATOR} ${MAKER} ${MADE} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "make_example failed: ${made}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${MADE} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${MADE} differs from ${EXPECTED}")
endif()

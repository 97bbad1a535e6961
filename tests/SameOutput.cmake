# Runs TOOL (under EMULATOR, where the build is for another machine) and
# fails unless what it writes is the file COMMITTED, byte for byte.
execute_process(COMMAND ${EMULATOR} ${TOOL} OUTPUT_VARIABLE made RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${status}")
endif()
file(READ ${COMMITTED} committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "${COMMITTED} is stale: write it again with ${TOOL} > ${COMMITTED}")
endif()

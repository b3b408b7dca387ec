# Writes ktm's bash completion script: runs PROGRAM --completion bash into OUTPUT, replacing it only
# when the program succeeded.
execute_process(COMMAND ${PROGRAM} --completion bash OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} --completion bash failed: ${rc}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})

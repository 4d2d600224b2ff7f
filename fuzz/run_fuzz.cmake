# Runs one fuzz target for a fixed number of inputs with a fixed seed: the
# inputs it finds go to an emptied scratch folder and any crash input beside
# it, so the committed corpus (read after the scratch folder) stays as it is.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=10 -max_len=1024
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/new ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${status}); input in ${WORK}/artifacts")
endif()

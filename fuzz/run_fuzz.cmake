# Runs one fuzz target for a fixed number of inputs with a fixed seed: the
# inputs it finds go to an emptied scratch folder and any crash input beside
# it, so the committed corpus (read after the scratch folder) stays as it is.
# libFuzzer's own output goes to output.txt there; a failure shows only the
# line that names what broke (the property, or the sanitizer's summary) and
# the input that broke it.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/artifacts)
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -timeout=10 -max_len=${MAX_LEN}
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/new ${CORPUS}
  OUTPUT_VARIABLE output ERROR_VARIABLE output
  RESULT_VARIABLE status)
file(WRITE ${WORK}/output.txt "${output}")
if(status EQUAL 0)
  return()
endif()

# What broke: FUZZ_CHECK's line, else a sanitizer's or libFuzzer's verdict.
# A ";" would split CMake's list of them.
string(REPLACE ";" "," output "${output}")
string(REGEX MATCHALL "[^\n]*property violated: [^\n]*" broke "${output}")
if(NOT broke)
  string(REGEX MATCHALL "(SUMMARY|==[0-9]+== ?ERROR): [^\n]*" broke "${output}")
endif()
if(NOT broke)
  set(broke "no property named; see the whole output")
endif()
list(REMOVE_DUPLICATES broke)
list(JOIN broke "\n  " broke)
string(REGEX MATCH "Test unit written to ([^\n]*)" input "${output}")
if(input)
  set(input "input: ${CMAKE_MATCH_1}\n  run it again: ${FUZZER} ${CMAKE_MATCH_1}")
else()
  set(input "no input kept (the target stopped before its first run)")
endif()
get_filename_component(target ${FUZZER} NAME)
message(FATAL_ERROR "${target} failed (${status}):\n  ${broke}\n"
  "  ${input}\n  whole output: ${WORK}/output.txt")

# One bounded libFuzzer run, started by CTest:
#
#   cmake -DFUZZER=program -DSEEDS=dir -DWORK=dir -DARTIFACTS=dir -DLOG=file -P run_fuzzer.cmake
#
# Runs for FUZZ_SECONDS (environment, default 60) from the committed seeds in SEEDS; new inputs go
# to WORK, a crashing input to ARTIFACTS/crash-*, libFuzzer's output to LOG. Prints the number of
# inputs executed; fails when the fuzzer does.
cmake_minimum_required(VERSION 3.25)

foreach(var FUZZER SEEDS WORK ARTIFACTS LOG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_fuzzer.cmake: -D${var}=... missing")
  endif()
endforeach()
set(seconds 60)
if(DEFINED ENV{FUZZ_SECONDS})
  set(seconds "$ENV{FUZZ_SECONDS}")
endif()
get_filename_component(target "${FUZZER}" NAME)
file(MAKE_DIRECTORY "${WORK}" "${ARTIFACTS}")
file(GLOB seeds "${SEEDS}/*")
list(LENGTH seeds seed_count)
message(STATUS "${target}: ${seconds}s from ${seed_count} seeds")

execute_process(
  COMMAND "${FUZZER}" -max_total_time=${seconds} -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
          "-artifact_prefix=${ARTIFACTS}/" "${WORK}" "${SEEDS}"
  OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}" RESULT_VARIABLE status)

file(STRINGS "${LOG}" stats REGEX "^stat::number_of_executed_units:")
set(runs "")
if(stats)
  list(GET stats -1 runs)
  string(REGEX REPLACE "^stat::number_of_executed_units: *" "" runs "${runs}")
endif()
if(runs STREQUAL "")
  set(runs "?")
endif()
message(STATUS "${target}: ${runs} executions, exit ${status}")
if(NOT status EQUAL 0)
  execute_process(COMMAND tail -n 60 "${LOG}")
  message(FATAL_ERROR "${target} failed (exit ${status}); inputs in ${ARTIFACTS}, full log ${LOG}")
endif()

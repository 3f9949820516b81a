# One bounded libFuzzer run, started by CTest:
#
#   cmake -DFUZZER=program -DSEEDS=dir -DWORK=dir -DARTIFACTS=dir -DLOG=file -P run_fuzzer.cmake
#
# Runs for FUZZ_SECONDS (environment, default 60) from the committed seeds in SEEDS; new inputs go
# to WORK, a crashing input to ARTIFACTS/crash-*, libFuzzer's output to LOG. Prints the number of
# inputs executed; fails when the fuzzer does.
#
# FUZZ_WORKERS (environment; default the machine's cores, at most 12) fuzzing processes share the
# run through libFuzzer's fork mode, each input still run by one process exactly as in a single
# one; 1 runs the fuzzer in this process's child alone.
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
cmake_host_system_information(RESULT workers QUERY NUMBER_OF_LOGICAL_CORES)
if(workers GREATER 12)
  set(workers 12)
endif()
if(DEFINED ENV{FUZZ_WORKERS})
  set(workers "$ENV{FUZZ_WORKERS}")
endif()
if(NOT workers MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "run_fuzzer.cmake: FUZZ_WORKERS must be a positive number, not '${workers}'")
endif()
# Fork mode would pass over a timeout or running out of memory unless told otherwise.
set(fork "")
if(workers GREATER 1)
  set(fork -fork=${workers} -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
endif()
message(STATUS "${target}: ${seconds}s from ${seed_count} seeds, ${workers} worker(s)")

execute_process(
  COMMAND "${FUZZER}" ${fork} -max_total_time=${seconds} -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
          "-artifact_prefix=${ARTIFACTS}/" "${WORK}" "${SEEDS}"
  OUTPUT_FILE "${LOG}" ERROR_FILE "${LOG}" RESULT_VARIABLE status)

file(STRINGS "${LOG}" stats REGEX "^stat::number_of_executed_units:")
set(runs "")
if(stats)
  list(GET stats -1 runs)
  string(REGEX REPLACE "^stat::number_of_executed_units: *" "" runs "${runs}")
endif()
# Fork mode prints no final stats unless a worker fails; its progress lines count every worker's
# inputs: "#230552: cov: ...".
if(runs STREQUAL "")
  file(STRINGS "${LOG}" progress REGEX "^#[0-9]+: ")
  if(progress)
    list(GET progress -1 runs)
    string(REGEX REPLACE "^#([0-9]+): .*" "\\1" runs "${runs}")
  endif()
endif()
if(runs STREQUAL "")
  set(runs "?")
endif()
message(STATUS "${target}: ${runs} executions, exit ${status}")
if(NOT status EQUAL 0)
  execute_process(COMMAND tail -n 60 "${LOG}")
  message(FATAL_ERROR "${target} failed (exit ${status}); inputs in ${ARTIFACTS}, full log ${LOG}")
endif()

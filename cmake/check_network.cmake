# cmake -DENGINE=<engine> -DNETWORK=<file> [-DEMULATOR=<words separated by |>] -P check_network.cmake
# Runs `eval` in an engine built with NETWORK inside. The engine reports a
# built-in network it cannot load with "info string ERROR" lines and exit
# code 1; the engine is then deleted, so that no build is left behind that
# fails at its first search.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${ENGINE} eval
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR output MATCHES "info string ERROR")
  file(REMOVE ${ENGINE})
  message(FATAL_ERROR "EVALFILE ${NETWORK} is not a network this engine can load (not a network file of its "
    "format, or one of another architecture or size); the engine was not built with it.")
endif()

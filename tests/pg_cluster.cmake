# The test server of a CTest run that has no VOREL_TEST_PG (scripts/test exports one of its own):
# ACTION=start makes a throwaway cluster with scripts/pg-cluster and writes its conninfo to
# STATE/conninfo, where the _pg tests read it; ACTION=stop stops and removes it. A cluster left by
# an interrupted run is removed at the next start.
set(pg_cluster ${SOURCE_DIR}/scripts/pg-cluster)

function(stop_left_cluster)
  if(EXISTS ${STATE}/dir)
    file(READ ${STATE}/dir dir)
    execute_process(COMMAND ${pg_cluster} stop ${dir})
  endif()
  file(REMOVE_RECURSE ${STATE})
endfunction()

if(ACTION STREQUAL "start")
  stop_left_cluster()
  if(NOT "$ENV{VOREL_TEST_PG}" STREQUAL "")
    message(STATUS "the tests use the cluster of VOREL_TEST_PG")
    return()
  endif()
  execute_process(COMMAND mktemp -d /tmp/vorel-pg.XXXXXX OUTPUT_VARIABLE dir
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make a folder for the test cluster")
  endif()
  file(WRITE ${STATE}/dir ${dir})
  execute_process(COMMAND ${pg_cluster} start ${dir} OUTPUT_VARIABLE conninfo
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    stop_left_cluster()
    message(FATAL_ERROR "the test cluster did not start: ${err}")
  endif()
  file(WRITE ${STATE}/conninfo ${conninfo})
  message(STATUS "test cluster: ${conninfo}")
elseif(ACTION STREQUAL "stop")
  stop_left_cluster()
else()
  message(FATAL_ERROR "ACTION is start or stop")
endif()

# Runs one scenario script (see CMakeLists.txt) and compares what it wrote with what is expected.
# ENGINE is sqlite (the database file WORK/vorel.db) or postgresql (a database of its own on the
# test server that VOREL_TEST_PG names, else the one in the file CLUSTER_CONNINFO, made through
# psql and dropped at the end). Lines of the
# script and of the expected files that start with "[sqlite] " or "[postgresql] " are for that
# engine alone: the other engine's lines are left out (in the script as empty lines, so that the
# line numbers stay), the tag is taken off.
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
if(NOT ENGINE)
  set(ENGINE sqlite)
endif()
if(ENGINE STREQUAL "sqlite")
  set(other_engine postgresql)
else()
  set(other_engine sqlite)
endif()

# `text` with the other engine's lines taken out (`keep_lines`: left empty) and this engine's
# lines untagged.
function(for_this_engine out_var text keep_lines)
  string(REGEX REPLACE "(^|\n)\\[${other_engine}\\] [^\n]*" "\\1@@OTHER_ENGINE@@" text "${text}")
  if(keep_lines)
    string(REPLACE "@@OTHER_ENGINE@@" "" text "${text}")
  else()
    string(REPLACE "@@OTHER_ENGINE@@\n" "" text "${text}")
    string(REPLACE "@@OTHER_ENGINE@@" "" text "${text}")
  endif()
  string(REGEX REPLACE "(^|\n)\\[${ENGINE}\\] " "\\1" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS ${SCRIPT} head LIMIT_COUNT 5)
set(program ${SCENARIO_HOST})
set(want_status 0)
foreach(line IN LISTS head)
  if(line MATCHES "^# host: vorel$")
    set(program ${VOREL})
  elseif(line MATCHES "^# exit: ([0-9]+)$")
    set(want_status ${CMAKE_MATCH_1})
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/prints ${WORK}/config ${WORK}/data)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{HOME} ${WORK})

# The script as this engine runs it.
file(READ ${SCRIPT} script_text)
for_this_engine(script_text "${script_text}" TRUE)
set(run_script ${WORK}/${name}.script)
file(WRITE ${run_script} "${script_text}")

# Runs psql on the maintenance database; a failure ends the scenario.
function(maintenance sql)
  execute_process(COMMAND ${PSQL} -X -q -v ON_ERROR_STOP=1 -d "$ENV{VOREL_TEST_PG}" -c "${sql}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scenario ${name}: psql failed on \"${sql}\": ${o}${e}")
  endif()
endfunction()

if(ENGINE STREQUAL "postgresql")
  if("$ENV{VOREL_TEST_PG}" STREQUAL "" AND CLUSTER_CONNINFO AND EXISTS ${CLUSTER_CONNINFO})
    file(READ ${CLUSTER_CONNINFO} conninfo)
    set(ENV{VOREL_TEST_PG} "${conninfo}")
  endif()
  if("$ENV{VOREL_TEST_PG}" STREQUAL "")
    message(FATAL_ERROR "scenario ${name}: ENGINE postgresql but VOREL_TEST_PG is not set and no "
      "test cluster runs (run the tests through ctest or scripts/test, or export what "
      "scripts/pg-cluster start DIR prints)")
  endif()
  string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz0123456789 tag)
  set(dbname vorel_s_${tag})
  if("$ENV{VOREL_TEST_PG}" MATCHES "^postgres(ql)?://")
    string(REGEX REPLACE "^(postgres(ql)?://[^/?]*)(/[^?]*)?" "\\1/${dbname}" db "$ENV{VOREL_TEST_PG}")
  else()
    set(db "$ENV{VOREL_TEST_PG} dbname=${dbname}")
  endif()
  maintenance("CREATE DATABASE ${dbname} TEMPLATE template0 ENCODING 'UTF8'")
else()
  set(db ${WORK}/vorel.db)
endif()
execute_process(
  COMMAND ${program} --db ${db} --script ${run_script} --print-dir ${WORK}/prints
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(ENGINE STREQUAL "postgresql")
  maintenance("DROP DATABASE ${dbname} WITH (FORCE)")
endif()

set(failed "")
if(NOT status STREQUAL want_status)
  string(APPEND failed "exit status ${status}, expected ${want_status}\n")
endif()

# Compares `actual` with the file `expected_file`, showing a diff when they differ.
function(compare what actual expected_file)
  file(READ ${expected_file} expected)
  for_this_engine(expected "${expected}" FALSE)
  if(NOT actual STREQUAL expected)
    file(WRITE ${WORK}/${what}.actual "${actual}")
    execute_process(COMMAND diff -u ${expected_file} ${WORK}/${what}.actual OUTPUT_VARIABLE d)
    set(failed "${failed}${what} differs (expected ${expected_file}, got ${WORK}/${what}.actual):\n${d}\n"
        PARENT_SCOPE)
  endif()
endfunction()

compare(transcript "${out}" ${dir}/${name}.out)
if(EXISTS ${dir}/${name}.err)
  string(REPLACE "${run_script}" "SCRIPT" err "${err}")
  if(ENGINE STREQUAL "postgresql")
    string(REPLACE "${db}" "DB" err "${err}")
  endif()
  string(REPLACE "${WORK}" "WORK" err "${err}")
  compare(stderr "${err}" ${dir}/${name}.err)
endif()
if(EXISTS ${dir}/${name}.prints)
  file(GLOB listings RELATIVE ${WORK}/prints ${WORK}/prints/*.txt)
  list(SORT listings)
  set(all "")
  foreach(f IN LISTS listings)
    file(READ ${WORK}/prints/${f} content)
    if(NOT content MATCHES "\n$")
      string(APPEND content "\n")
    endif()
    string(APPEND all "== ${f}\n${content}")
  endforeach()
  compare(prints "${all}" ${dir}/${name}.prints)
endif()

# On the server the files the scenario wrote (backups, lists, CRC files, print listings) must be
# byte for byte those of the file's run (FILE_WORK, run before as a fixture); the PDFs carry
# their time of making and the database is the engine's own.
if(FILE_WORK)
  file(GLOB_RECURSE written RELATIVE ${WORK} ${WORK}/*)
  file(GLOB_RECURSE written_on_file RELATIVE ${FILE_WORK} ${FILE_WORK}/*)
  list(FILTER written EXCLUDE REGEX "(^vorel\\.db|\\.pdf$|\\.actual$|^${name}\\.script$)")
  list(FILTER written_on_file EXCLUDE REGEX "(^vorel\\.db|\\.pdf$|\\.actual$|^${name}\\.script$)")
  list(SORT written)
  list(SORT written_on_file)
  if(NOT written STREQUAL written_on_file)
    string(APPEND failed "the files written differ from the file's run (${FILE_WORK}): "
      "[${written}] against [${written_on_file}]\n")
  else()
    foreach(f IN LISTS written)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${f} ${FILE_WORK}/${f}
        RESULT_VARIABLE differs)
      if(differs)
        string(APPEND failed "${f} differs from the file's run (${FILE_WORK}/${f})\n")
      endif()
    endforeach()
  endif()
endif()

if(failed)
  message(FATAL_ERROR "scenario ${name}:\n${failed}\nstandard error:\n${err}")
endif()

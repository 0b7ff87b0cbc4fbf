# Runs one scenario script (see CMakeLists.txt) and compares what it wrote with what is expected.
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)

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
execute_process(
  COMMAND ${program} --db ${WORK}/vorel.db --script ${SCRIPT} --print-dir ${WORK}/prints
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

set(failed "")
if(NOT status STREQUAL want_status)
  string(APPEND failed "exit status ${status}, expected ${want_status}\n")
endif()

# Compares `actual` with the file `expected_file`, showing a diff when they differ.
function(compare what actual expected_file)
  file(READ ${expected_file} expected)
  if(NOT actual STREQUAL expected)
    file(WRITE ${WORK}/${what}.actual "${actual}")
    execute_process(COMMAND diff -u ${expected_file} ${WORK}/${what}.actual OUTPUT_VARIABLE d)
    set(failed "${failed}${what} differs (expected ${expected_file}, got ${WORK}/${what}.actual):\n${d}\n"
        PARENT_SCOPE)
  endif()
endfunction()

compare(transcript "${out}" ${dir}/${name}.out)
if(EXISTS ${dir}/${name}.err)
  string(REPLACE "${WORK}" "WORK" err "${err}")
  string(REPLACE "${SCRIPT}" "SCRIPT" err "${err}")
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

if(failed)
  message(FATAL_ERROR "scenario ${name}:\n${failed}\nstandard error:\n${err}")
endif()

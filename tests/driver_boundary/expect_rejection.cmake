# Runs the boundary checker on IMAGE and fails unless it refuses it (exit
# status 1) naming fopen, printf and the C++ library's std::string.
# Called by CTest: cmake -DCHECKER=... -DALLOWLIST=... -DGROUPS=ON|OFF -DIMAGE=... -P expect_rejection.cmake
set(_args --allowlist ${ALLOWLIST})
if(GROUPS)
  list(APPEND _args --group sanitize)
endif()
execute_process(COMMAND ${CHECKER} ${_args} ${IMAGE} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("${_out}${_err}")
if(NOT _rc EQUAL 1)
  message(FATAL_ERROR "expected exit status 1 (violations), got '${_rc}'")
endif()
foreach(_needle "undefined symbol fopen: operating-system call" "undefined symbol printf: printing"
                "basic_string" "C++ standard library")
  string(FIND "${_out}" "${_needle}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "the report does not name '${_needle}'")
  endif()
endforeach()

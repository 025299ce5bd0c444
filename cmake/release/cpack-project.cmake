# Read by cpack before it packs: fixes the time every archive entry carries.
# CPack stamps the entries with SOURCE_DATE_EPOCH; unset, this takes the
# commit date of the checkout. The zip format keeps local time, so the time
# zone is fixed too.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY "${CPACK_LOLRANK_SOURCE_DIR}"
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0 OR NOT commit_time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "release: no commit date in ${CPACK_LOLRANK_SOURCE_DIR}; "
                        "set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
endif()
set(ENV{TZ} UTC0)

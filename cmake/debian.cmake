# What a Debian package needs beyond the installed files: a changelog made from CHANGELOG.md and
# the lintian override for the static program. CPack copies them in (debian-files.cmake).

# RFC 2822 date, at midnight UTC, of an ISO date (YYYY-MM-DD).
function(syscall_amd64_rfc2822_date iso out)
  string(REGEX MATCH "^([0-9]+)-0*([0-9]+)-0*([0-9]+)$" matched "${iso}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # Sakamoto's day of the week: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day 0${day})
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# CPack hands on only CPACK_ variables to the script that copies these in.
set(CPACK_SYSCALL_AMD64_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_lines)
set(changelog "")
set(entry_end "")
set(top_version "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
    syscall_amd64_rfc2822_date(${CMAKE_MATCH_2} date)
    if(top_version STREQUAL "")
      set(top_version ${CMAKE_MATCH_1})
    endif()
    string(APPEND changelog "${entry_end}${CPACK_DEBIAN_PACKAGE_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(entry_end "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
  elseif(NOT entry_end STREQUAL "" AND line MATCHES "^- (.*)")
    string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(NOT entry_end STREQUAL "" AND line MATCHES "^  (.+)")
    string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(NOT top_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "syscall_amd64: CHANGELOG.md's latest version is '${top_version}', "
    "not the project's ${PROJECT_VERSION}: say what ${PROJECT_VERSION} brings")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}${entry_end}")
file(WRITE ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog "${changelog}")

syscall_amd64_gzip(${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/changelog.gz)
file(WRITE ${CPACK_SYSCALL_AMD64_DEBIAN_DIR}/${CPACK_DEBIAN_PACKAGE_NAME}
  "# Static by design: it needs no shared library when it runs, so it works in a bare container,\n"
  "# a chroot or a build sandbox that a filter is being made for.\n"
  "${CPACK_DEBIAN_PACKAGE_NAME}: statically-linked-binary\n")

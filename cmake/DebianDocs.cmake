# The copyright file and changelog that Debian expects in each package's doc
# folder, made from LICENSE and CHANGELOG.md so there is one text to edit.

# CMake lists split on semicolons; the prose has some.
set(vormwaas_semicolon "<vormwaas-semicolon>")

# Reads the releases of a Keep a Changelog file, newest first, into `out` as
# "VERSION DATE" entries; each release's lines, already in Debian's layout,
# go to VORMWAAS_RELEASE_NOTES_<VERSION> in the caller's scope. A section
# without a date (Unreleased) is left out.
function(vormwaas_read_changelog file out)
  file(READ ${file} text)
  string(REPLACE ";" "${vormwaas_semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(releases)
  set(version)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## \\[?([0-9][^] ]*)\\]? - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])")
      set(version ${CMAKE_MATCH_1})
      list(APPEND releases "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      set(notes_${version} "")
    elseif(line MATCHES "^## ")
      set(version)
    elseif(NOT version OR line MATCHES "^\\[")
      # Text before the first release, and the link references at the end.
    elseif(line MATCHES "^### (.*)")
      string(APPEND notes_${version} "  ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)")
      string(APPEND notes_${version} "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  +(.*)")
      string(APPEND notes_${version} "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT releases)
    message(FATAL_ERROR "${file}: no release sections (## [VERSION] - YYYY-MM-DD)")
  endif()
  foreach(release IN LISTS releases)
    string(REGEX REPLACE " .*" "" v "${release}")
    string(REPLACE "${vormwaas_semicolon}" ";" notes "${notes_${v}}")
    set(VORMWAAS_RELEASE_NOTES_${v} "${notes}" PARENT_SCOPE)
  endforeach()
  set(${out} "${releases}" PARENT_SCOPE)
endfunction()

# A Debian changelog of `package` with the releases read above.
function(vormwaas_write_debian_changelog releases package file)
  set(text "")
  # Releases of one day get an hour apart, the newest latest: Debian wants
  # each entry newer than the one below it.
  set(days "")
  foreach(release IN LISTS releases)
    string(REGEX REPLACE "^[^ ]* " "" day "${release}")
    list(APPEND days "${day}")
  endforeach()
  list(LENGTH days count)
  set(index 0)
  foreach(release IN LISTS releases)
    string(REPLACE " " ";" parts "${release}")
    list(GET parts 0 version)
    list(GET parts 1 day)
    set(hours 0)
    math(EXPR next "${index} + 1")
    foreach(older RANGE ${next} ${count})
      if(older LESS count)
        list(GET days ${older} older_day)
        if(older_day STREQUAL day)
          math(EXPR hours "${hours} + 1")
        endif()
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
    execute_process(COMMAND date -u -R -d "${day} ${hours}:00" OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "${package} (${version}) unstable; urgency=medium\n\n" "${VORMWAAS_RELEASE_NOTES_${version}}"
           "\n -- ${VORMWAAS_MAINTAINER}  ${stamp}\n\n")
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" text "${text}")
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()

# Debian's machine-readable copyright file with the license text of LICENSE
# (the MIT text, which Debian calls Expat).
function(vormwaas_write_copyright license file)
  file(READ ${license} text)
  if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission.*)$")
    message(FATAL_ERROR "${license}: expected a Copyright (c) line followed by the MIT text")
  endif()
  set(holders ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" body)
  string(REGEX REPLACE "\n\n+" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vormwaas
Upstream-Contact: ${VORMWAAS_MAINTAINER}
Source: ${VORMWAAS_HOMEPAGE}

Files: *
Copyright: ${holders}
License: Expat
 ${body}
")
endfunction()

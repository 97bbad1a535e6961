# What `cmake --install` puts in place, in three components that become the
# Debian packages: gui (the windows, their desktop files and the
# documentation), render (the headless renderer) and python (the module,
# whose rules live in python/).

include(GNUInstallDirs)

set(VORMWAAS_APP_ID nl.vormwaas.Vormwaas)
set(VORMWAAS_HOMEPAGE https://github.com/vormwaas/vormwaas)
set(VORMWAAS_MAINTAINER "The Vormwaas developers <developers@vormwaas.nl>")
# The screenshots as the repository serves them, for software centres.
set(VORMWAAS_PICTURES https://raw.githubusercontent.com/vormwaas/vormwaas/main/docs)

# The components and the packages they become.
set(VORMWAAS_PACKAGE_gui vormwaas)
set(VORMWAAS_PACKAGE_render vormwaas-render)
set(VORMWAAS_PACKAGE_python python3-vormwaas)

# The documentation lives in the doc folder of the package it comes with,
# named after the package, not after the project as GNUInstallDirs has it.
set(VORMWAAS_COMPONENTS render)
set(VORMWAAS_DOC_COMPONENT render)
if(TARGET vormwaas)
  list(APPEND VORMWAAS_COMPONENTS gui)
  set(VORMWAAS_DOC_COMPONENT gui)
endif()
if(TARGET vormwaas_python)
  list(APPEND VORMWAAS_COMPONENTS python)
endif()
set(VORMWAAS_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VORMWAAS_PACKAGE_${VORMWAAS_DOC_COMPONENT}})

install(TARGETS vormwaas-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT render)

if(TARGET vormwaas)
  install(TARGETS vormwaas RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  install(FILES data/${VORMWAAS_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  configure_file(data/${VORMWAAS_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/data/${VORMWAAS_APP_ID}.metainfo.xml
                 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/data/${VORMWAAS_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
  install(FILES data/icons/${VORMWAAS_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  # Drawn from the SVG and checked in, so a build needs no SVG renderer:
  #   rsvg-convert -w 48 -h 48 data/icons/nl.vormwaas.Vormwaas.svg -o data/icons/nl.vormwaas.Vormwaas-48.png
  install(FILES data/icons/${VORMWAAS_APP_ID}-48.png RENAME ${VORMWAAS_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT gui)
endif()

# README and the pages and pictures in docs/, laid out as in the repository so
# their links hold.
file(GLOB doc_pages CONFIGURE_DEPENDS docs/*.md)
file(GLOB doc_pictures CONFIGURE_DEPENDS docs/*.png)
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${VORMWAAS_DOCDIR} COMPONENT ${VORMWAAS_DOC_COMPONENT})
install(FILES ${doc_pages} ${doc_pictures} DESTINATION ${VORMWAAS_DOCDIR}/docs
        COMPONENT ${VORMWAAS_DOC_COMPONENT})

# The release dates in CHANGELOG.md date the Debian changelog and the man
# pages, so a rebuild gives the same files.
include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
vormwaas_read_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md VORMWAAS_RELEASES)
list(GET VORMWAAS_RELEASES 0 newest)
string(REGEX REPLACE "^([^ ]+) .*" "\\1" newest_version "${newest}")
if(NOT newest_version STREQUAL PROJECT_VERSION)
  message(WARNING "CHANGELOG.md's newest release is ${newest_version}, the project is ${PROJECT_VERSION}")
endif()
string(REGEX REPLACE "^[^ ]+ ([^ ]+).*" "\\1" newest_date "${newest}")
execute_process(COMMAND date -u -d "${newest_date}" +%s OUTPUT_VARIABLE VORMWAAS_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Man pages from the programs' own --help and --version. Running the programs
# at build time is why a sanitized build and a cross build leave them out.
find_program(VORMWAAS_HELP2MAN help2man)
if(VORMWAAS_HELP2MAN AND NOT VORMWAAS_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  set(man_default ON)
else()
  set(man_default OFF)
endif()
option(VORMWAAS_MAN_PAGES "Make the man pages with help2man" ${man_default})
if(VORMWAAS_MAN_PAGES)
  if(NOT VORMWAAS_HELP2MAN)
    message(FATAL_ERROR "VORMWAAS_MAN_PAGES needs help2man (Debian package help2man)")
  endif()
  set(man_pages)
  function(vormwaas_man_page target component name)
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VORMWAAS_RELEASE_EPOCH} ${VORMWAAS_HELP2MAN} --no-info
              --name=${name} --output=${page} $<TARGET_FILE:${target}>
      COMMAND gzip -n -9 -f ${page}
      DEPENDS ${target}
      COMMENT "Man page of ${target}"
      VERBATIM)
    set(man_pages ${man_pages} ${page}.gz PARENT_SCOPE)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endfunction()
  vormwaas_man_page(vormwaas-render render "render fuzzy plane geometry to picture files without a display")
  if(TARGET vormwaas)
    vormwaas_man_page(vormwaas gui "experiments with fuzzy plane geometry in two windows")
  endif()
  add_custom_target(vormwaas_man_pages ALL DEPENDS ${man_pages})
endif()

# Each package's copyright and changelog, in its own doc folder.
foreach(component IN LISTS VORMWAAS_COMPONENTS)
  set(package ${VORMWAAS_PACKAGE_${component}})
  set(folder ${CMAKE_BINARY_DIR}/debian-doc/${package})
  vormwaas_write_copyright(${CMAKE_SOURCE_DIR}/LICENSE ${folder}/copyright)
  vormwaas_write_debian_changelog("${VORMWAAS_RELEASES}" ${package} ${folder}/changelog)
  add_custom_command(OUTPUT ${folder}/changelog.gz
                     COMMAND gzip -n -9 -k -f ${folder}/changelog
                     DEPENDS ${folder}/changelog
                     VERBATIM)
  list(APPEND debian_docs ${folder}/changelog.gz)
  install(FILES ${folder}/copyright ${folder}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()
add_custom_target(vormwaas_debian_docs ALL DEPENDS ${debian_docs})

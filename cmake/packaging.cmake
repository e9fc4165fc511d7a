# What an installed orikan holds besides its programs (man pages, bash
# completion, AppStream metadata, copyright and changelog), split into two
# install components, and the two Debian packages CPack makes of them
# (tools/package.sh):
#   cli      -> orikan-cli: the command-line program; libc and libstdc++ only
#   desktop  -> orikan: the Qt desktop program; depends on orikan-cli, whose
#               man page describes the files a run writes
# Everything shell/ installs belongs to the desktop component (the top level
# makes it the default component there).

find_program(ORIKAN_GZIP gzip REQUIRED)

# gzip -n: no name or time stamp inside, so the same page gives the same file.
set(ORIKAN_DOC_FILES)
function(orikan_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ORIKAN_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
  set(ORIKAN_DOC_FILES ${ORIKAN_DOC_FILES} ${output} PARENT_SCOPE)
endfunction()
set(ORIKAN_PKG_DIR ${CMAKE_BINARY_DIR}/pkg)
file(MAKE_DIRECTORY ${ORIKAN_PKG_DIR})
orikan_gzip(${CMAKE_SOURCE_DIR}/docs/man/orikan-cli.1 ${ORIKAN_PKG_DIR}/orikan-cli.1.gz)
orikan_gzip(${CMAKE_SOURCE_DIR}/docs/man/orikan.1 ${ORIKAN_PKG_DIR}/orikan.1.gz)
orikan_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${ORIKAN_PKG_DIR}/changelog.gz)
add_custom_target(orikan_docs ALL DEPENDS ${ORIKAN_DOC_FILES})

# orikan_package_files(component package): what each package holds of its
# own: the program's man page and bash completion (named after the program),
# and the copyright and changelog in its /usr/share/doc/<package>/.
function(orikan_package_files component package)
  install(FILES ${ORIKAN_PKG_DIR}/${package}.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/${package}.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME ${package} COMPONENT ${component})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ORIKAN_PKG_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component})
endfunction()

orikan_package_files(cli orikan-cli)
set(ORIKAN_COMPONENTS cli)
if(ORIKAN_BUILD_GUI)
  orikan_package_files(desktop orikan)
  install(FILES packaging/net.orikan.orikan.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  list(APPEND ORIKAN_COMPONENTS desktop)
endif()

# A stripped install (the packages' one) drops the compiler's version line
# (.comment) too, as Debian's own strip step does; plain strip keeps it.
# Install rules run in the order they are made, so the programs are there.
function(orikan_strip_comment component program)
  set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}")
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"${file}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()
orikan_strip_comment(cli orikan-cli)
if(ORIKAN_BUILD_GUI)
  orikan_strip_comment(desktop orikan)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orikan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The same address as in packaging/changelog.
set(CPACK_PACKAGE_CONTACT "The orikan authors <maintainers@orikan.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ORIKAN_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages are found by dpkg-shlibdeps, each package's
# from its own programs, so orikan-cli gets libc and libstdc++ only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(ORIKAN_DESCRIPTION_TAIL
  "orikan reads a captured terminal session with the Japanese online service
PC-VAN (Shift-JIS text) and rewrites it into one file per service: main-menu
traffic, mail, OLT talks as minutes, the OLT plaza and one file per forum.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME orikan-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "rewrite captured PC-VAN session logs into per-service files
${ORIKAN_DESCRIPTION_TAIL}
.
This package holds orikan-cli, the command-line program: one conversion per
session log, with the console shown live on a terminal or written row by row
to a pipe.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME orikan)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
  "desktop program that rewrites PC-VAN session logs into per-service files
${ORIKAN_DESCRIPTION_TAIL}
.
This package holds orikan, the Qt desktop program with its run-options dialog
and console window, its help file and menu entry.")
# orikan-cli of the same build, as its man page describes the files a run
# writes; the console font, as nothing links to it. Qt comes from
# dpkg-shlibdeps.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
  "orikan-cli (= ${PROJECT_VERSION}), fonts-ipafont-gothic")
# Qt's own translations, loaded for the locale so that the standard dialogs
# speak the program's language; the program runs without them.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)

# What an installed orikan holds besides its programs (man pages, bash
# completion, AppStream metadata, copyright and changelog), and the Debian
# package made of it by CPack (tools/package.sh).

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

install(FILES ${ORIKAN_PKG_DIR}/orikan-cli.1.gz ${ORIKAN_PKG_DIR}/orikan.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${ORIKAN_PKG_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/orikan-cli.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME orikan-cli)
install(FILES packaging/net.orikan.orikan.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orikan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The orikan authors <orikan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "rewrite captured PC-VAN session logs into per-service files")
set(CPACK_PACKAGE_DESCRIPTION
  "orikan reads a captured terminal session with the Japanese online service
PC-VAN (Shift-JIS text) and rewrites it into one file per service: main-menu
traffic, mail, OLT talks as minutes, the OLT plaza and one file per forum.
It comes as orikan-cli for the command line and orikan, a Qt desktop program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages are found by dpkg-shlibdeps; the font the
# console is painted in is named here, as nothing links to it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6widgets6, fonts-ipafont-gothic")
include(CPack)

# What an installation holds beside the two programs, and the Debian package made of it
# (cpack -G DEB in a build folder).

if(BRANNOC_BUILD_GUI)
  # The desktop entry also marks the program as installed: it then keeps its settings in
  # the user's configuration folder.
  install(FILES data/brannoc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/brannoc.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES data/io.github.brannoc.brannoc.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Manual pages and the package's changelog, compressed as Debian keeps them.
set(brannoc_gzipped)
macro(brannoc_gzip source output)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_BINARY_DIR}/${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND brannoc_gzipped ${CMAKE_CURRENT_BINARY_DIR}/${output})
endmacro()
brannoc_gzip(data/man/brannoc-cli.1 brannoc-cli.1.gz)
brannoc_gzip(packaging/changelog changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brannoc-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(BRANNOC_BUILD_GUI)
  brannoc_gzip(data/man/brannoc.1 brannoc.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brannoc.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(brannoc_gzipped_docs ALL DEPENDS ${brannoc_gzipped})
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brannoc)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brannoc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Brannoc developers <brannoc@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of ZX81 program files as DAT files")
set(CPACK_PACKAGE_DESCRIPTION
    "Brannoc reads folders of program files for the Sinclair ZX81 and its clones
(.P memory images and their relatives) and keeps one row per file with the
CRC-32 of the whole file, the CRC-32 of the BASIC program inside and the name
the program saves itself under. It reports identical files, variant BASIC
programs and clashing names, and saves the catalogue as a RomCenter 2.50 DAT
file that imports back.

The package holds the desktop program brannoc and the command-line program
brannoc-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

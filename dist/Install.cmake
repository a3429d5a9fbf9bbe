# What `cmake --install` puts where, and the Debian package built from the
# same install rules by `cpack -G DEB` (scripts/package.sh builds it):
#   bin/prolusa, bin/prolusa-capture        the programs
#   share/prolusa/data/                     what they read (DataFolder.h finds it)
#   share/applications/prolusa.desktop      the menu entry
#   share/icons/hicolor/64x64/apps/         its icon, the dialog's
#   share/man/man1/                         a manual page for each program
#   share/doc/prolusa/                      copyright and changelog
set(dist_dir ${CMAKE_SOURCE_DIR}/dist)
set(maintainer "prolusa maintainers <maintainers@users.noreply.c-seed-eed620b3.example>")

install(TARGETS prolusa prolusa-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data DESTINATION ${CMAKE_INSTALL_DATADIR}/prolusa)
install(FILES ${dist_dir}/prolusa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/app/dialog/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
  RENAME prolusa.png)
install(FILES ${dist_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the changelog go in compressed, as Debian has them; gzip
# -n leaves the time out, so the same sources give the same bytes.
function(prolusa_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(compressed)
foreach(page prolusa prolusa-capture)
  configure_file(${dist_dir}/${page}.1 ${CMAKE_BINARY_DIR}/dist/${page}.1 @ONLY)
  prolusa_gzip(${CMAKE_BINARY_DIR}/dist/${page}.1 ${CMAKE_BINARY_DIR}/dist/${page}.1.gz)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/dist/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
prolusa_gzip(${dist_dir}/changelog ${CMAKE_BINARY_DIR}/dist/changelog.gz)
list(APPEND compressed ${CMAKE_BINARY_DIR}/dist/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_target(prolusa_dist_files ALL DEPENDS ${compressed})

set(CPACK_PACKAGE_NAME prolusa)
set(CPACK_PACKAGE_CONTACT ${maintainer})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio-visual demo")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"prolusa opens an OpenGL 3.3 window after a small configuration dialog,
plays its soundtrack and renders a 142-second show of ten 3D sequences in
step with the music: a room with a figure made of light, fractal mazes,
greetings braided from particle tubes, a warehouse cut by light shafts and
a field of cubes, on its own small engine with shadows, post-processing
and particle systems. It runs on Mesa's software renderer where there is
no GPU.

prolusa-capture renders the show offline with a fixed time step into a
video, PNG frames or one picture, and benchmarks it.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only in the package: lintian's notes on the tags that are not faults.
set(CPACK_INSTALLED_DIRECTORIES ${dist_dir}/lintian usr/share/lintian/overrides)
include(CPack)

# Writes the manual page as it is installed. The page names the folder of
# the installed examples, and the prefix is known only now: cmake --install
# --prefix, a package's own prefix and DESTDIR all choose it after
# configuring. Set by the install code before this runs:
#   zirk_page_template  the page with every other value filled in
#   zirk_page_folder    a folder of the build for the page being installed,
#                       removed again once it is installed, so that an
#                       install as root leaves no folder of root's in the
#                       user's build
#   zirk_docdir         the documentation folder, relative to the prefix or absolute
#   zirk_mandir         the manual's folder, relative to the prefix or absolute
#   zirk_gzip           gzip, or empty to install the page uncompressed

foreach(dir docdir mandir)
  if(IS_ABSOLUTE "${zirk_${dir}}")
    set(zirk_full_${dir} "${zirk_${dir}}")
  else()
    set(zirk_full_${dir} "${CMAKE_INSTALL_PREFIX}/${zirk_${dir}}")
  endif()
endforeach()

set(ZIRK_EXAMPLES_DIR "${zirk_full_docdir}/examples")
configure_file("${zirk_page_template}" "${zirk_page_folder}/zirk.1" @ONLY)
set(zirk_page "${zirk_page_folder}/zirk.1")
if(zirk_gzip)
  # -n leaves no name or time stamp in the file, so the same sources give
  # the same package.
  execute_process(COMMAND "${zirk_gzip}" -9nc "${zirk_page_folder}/zirk.1"
                  OUTPUT_FILE "${zirk_page_folder}/zirk.1.gz" RESULT_VARIABLE zirk_gzip_status)
  if(NOT zirk_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the manual page: ${zirk_gzip_status}")
  endif()
  set(zirk_page "${zirk_page_folder}/zirk.1.gz")
endif()
file(INSTALL DESTINATION "${zirk_full_mandir}/man1" TYPE FILE FILES "${zirk_page}")
file(REMOVE_RECURSE "${zirk_page_folder}")

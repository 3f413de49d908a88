# Runs first when installing: writes down the folders this install is
# about to make, so that cmake/uninstall.cmake.in removes them, and no
# folder that was there before, once they are empty. Set by the install
# code before this runs:
#   zirk_folders_made     the file that lists them, one a line; an earlier
#                         install's list is kept and added to
#   zirk_install_folders  the folders files go to, relative to the prefix
#                         or absolute

set(zirk_made "")
if(EXISTS "${zirk_folders_made}")
  file(STRINGS "${zirk_folders_made}" zirk_made)
endif()
foreach(folder IN LISTS zirk_install_folders)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  # The folder and each of its parents that is missing yet, below DESTDIR
  # where that is set, but listed without it, as install_manifest.txt
  # lists the files.
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${folder}")
    list(APPEND zirk_made "${folder}")
    get_filename_component(parent "${folder}" DIRECTORY)
    if(parent STREQUAL folder)
      break()
    endif()
    set(folder "${parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES zirk_made)
string(REPLACE ";" "\n" zirk_made "${zirk_made}")
file(WRITE "${zirk_folders_made}" "${zirk_made}\n")

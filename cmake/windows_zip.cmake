# Packs zirk.exe for Windows users: NAME.zip, a folder NAME holding
# zirk.exe, the manual page as HTML, the README for Windows users
# (README.txt, with CR LF line ends), the licence and the example, and
# NAME.zip.sha256, its SHA-256 sum as sha256sum writes it. The same
# sources give the same zip: its entries in a fixed order, with fixed
# modes, the changelog's top entry's time in UTC and no extra fields
# (zip -X), which would hold each staged file's access and change times
# and owner. Run by the windows_zip target with:
#   zip_name  the zip's name without .zip
#   version   zirk's version, and
#   ZIRK_BUG_ADDRESS  where bugs go, for the README
#   exe       the built zirk.exe
#   page      the manual page, in its Windows form
#   mandoc    mandoc, which renders the page as HTML
#   source    the source folder
#   out       the folder the zip goes to

if(NOT mandoc)
  message(FATAL_ERROR "mandoc was not found, and the zip holds the manual page as HTML made with it "
                      "(Debian: apt-get install mandoc)")
endif()
find_program(zip zip)
if(NOT zip)
  message(FATAL_ERROR "zip was not found, which makes the zip (Debian: apt-get install zip)")
endif()
set(stage "${out}/zip-staging")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${zip_name}/examples")
set(folder "${stage}/${zip_name}")
execute_process(COMMAND "${mandoc}" -Thtml "${page}" OUTPUT_FILE "${folder}/zirk.html"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not render the manual page: ${status}")
endif()
file(COPY_FILE "${exe}" "${folder}/zirk.exe")
set(ZIRK_ZIP_NAME "${zip_name}")
configure_file("${source}/cmake/windows_readme.txt.in" "${folder}/README.txt" @ONLY NEWLINE_STYLE CRLF)
file(COPY_FILE "${source}/LICENSE" "${folder}/LICENSE.txt")
foreach(example board.ins board.cmd board.svg)
  file(COPY_FILE "${source}/examples/${example}" "${folder}/examples/${example}")
endforeach()

file(STRINGS "${source}/CHANGELOG" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" released "${trailer}")
set(entries zirk.exe zirk.html README.txt LICENSE.txt examples/board.ins examples/board.cmd examples/board.svg)
list(TRANSFORM entries PREPEND "${zip_name}/")
foreach(entry ${entries})
  file(CHMOD "${stage}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(CHMOD "${folder}/zirk.exe"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND touch -d "${released}" ${entries} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the files' times could not be set to the changelog's, ${released}: ${status}")
endif()
file(REMOVE "${out}/${zip_name}.zip")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${zip}" -X -D -q -9 "${out}/${zip_name}.zip" ${entries}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the zip could not be made: ${status}")
endif()
file(SHA256 "${out}/${zip_name}.zip" sum)
file(WRITE "${out}/${zip_name}.zip.sha256" "${sum}  ${zip_name}.zip\n")
file(REMOVE_RECURSE "${stage}")
message(STATUS "Made ${out}/${zip_name}.zip and its SHA-256 sum")

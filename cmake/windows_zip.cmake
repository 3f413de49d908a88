# Packs zirk.exe for Windows users: NAME.zip, a folder NAME holding
# zirk.exe, the manual page as HTML, the README, the licence and the
# example, and NAME.zip.sha256, its SHA-256 sum as sha256sum writes it.
# The files' times are the changelog's top entry's, so that the same
# sources give the same zip. Run by the windows_zip target with:
#   zip_name  the zip's name without .zip
#   exe       the built zirk.exe
#   page      the manual page, its examples' folder the zip's
#   mandoc    mandoc, which renders the page as HTML
#   source    the source folder
#   out       the folder the zip goes to

if(NOT mandoc)
  message(FATAL_ERROR "mandoc was not found, and the zip holds the manual page as HTML made with it "
                      "(Debian: apt-get install mandoc)")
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
file(COPY_FILE "${source}/README.md" "${folder}/README.md")
file(COPY_FILE "${source}/LICENSE" "${folder}/LICENSE.txt")
foreach(example board.ins board.cmd board.svg)
  file(COPY_FILE "${source}/examples/${example}" "${folder}/examples/${example}")
endforeach()

file(STRINGS "${source}/CHANGELOG" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" released "${trailer}")
set(entries zirk.exe zirk.html README.md LICENSE.txt examples/board.ins examples/board.cmd examples/board.svg)
list(TRANSFORM entries PREPEND "${zip_name}/")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${out}/${zip_name}.zip" --format=zip "--mtime=${released}"
                        ${entries}
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the zip could not be made: ${status}")
endif()
file(SHA256 "${out}/${zip_name}.zip" sum)
file(WRITE "${out}/${zip_name}.zip.sha256" "${sum}  ${zip_name}.zip\n")
file(REMOVE_RECURSE "${stage}")
message(STATUS "Made ${out}/${zip_name}.zip and its SHA-256 sum")

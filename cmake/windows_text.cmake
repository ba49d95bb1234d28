# A text of the Windows release, as Windows' own programs show text: CR LF line ends.
#   cmake -D INPUT=file -D OUTPUT=file [-D MAN=1 -D GROFF=groff] -P windows_text.cmake
# With MAN, the input is a manual page, set as plain text (no overstriking, no escape codes) by
# groff first.
if(MAN)
    execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${INPUT}
        OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "groff could not set ${INPUT}")
    endif()
else()
    file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

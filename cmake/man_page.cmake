# Makes the manual page that is installed, tavrok.1.gz, for the prefix it is installed under: its
# examples are named in the folder they are installed in (under /usr/local after a plain
# `cmake --install`, under /usr in the package that cpack makes). Compressed with gzip -9n.
#
#   cmake -D TEMPLATE=.../tavrok.1.in -D VERSION=... -D EXAMPLES_DIR=... -D GZIP=...
#         -D OUTPUT=.../tavrok.1 -P man_page.cmake
set(PROJECT_VERSION "${VERSION}")
set(TAVROK_EXAMPLES_DIR "${EXAMPLES_DIR}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
execute_process(COMMAND "${GZIP}" -9nf "${OUTPUT}" COMMAND_ERROR_IS_FATAL ANY)

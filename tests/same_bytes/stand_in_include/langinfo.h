// For the Windows build of listing_table alone (see ../windows_stand_ins.cpp): the one name of
// the C library's locale header that base/cp437.cpp uses, which Windows has no header for.
#pragma once

#define CODESET 14

extern "C" char* nl_langinfo(int item);

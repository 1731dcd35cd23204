// The worked example of the block report: a listing and the report lines
// that the file and the screen get from it. Shared by the unit and the
// end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace blockmap::test_support {

inline const char* const workedListing =
    "Programm Achse 1\r\n:01 Referenzfahrt\r\nb3 Satz drei\r\n; Kommentar\r\nU8\r\n:2\r\n"
    "f29 Faktor\r\n\r\n:01\r\ni k\r\n:7 leer\r\n:12\r\nb5\r\n";

// clang-format off
inline const std::vector<std::string> workedReport = {
    " Block 01    6 Zeichen",
    " Block  2    5 Zeichen",
    "",
    " !!!! Block 1 doppelt belegt !!!!",
    "",
    " Block 01    2 Zeichen",
    " Block  7    0 Zeichen",
    " Block 12    3 Zeichen",
    "",
    " Gesamtes Programm 16 Zeichen",
    " Gesamtes Programm 11 Zeilen",
    "",
    " Freie Bl\x94" "cke: ",
    "  0  3  4  5  6  7  8  9",
    " 10 11 13 14 15 16 17 18",
    " 19 20 21 22 23 24 25 26",
    " 27 28 29 30 31 32 33 34",
    " 35 36 37 38 39 40 41 42",
    " 43 44 45 46 47 48 49 50",
    " 51 52 53 54 55 56 57 58",
    " 59 60 61 62 63",
};
// clang-format on

}  // namespace blockmap::test_support

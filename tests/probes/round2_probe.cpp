// Reads doubles (8 raw bytes each) from standard input and writes round2 of each to
// standard output, so the tests can hold the money header against the interpreter.
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "corvane/money.h"

int main() {
#ifdef _WIN32
    // Raw bytes: in Windows' default text mode a 0x1A byte ends the input and 0x0A bytes
    // are written as 0x0D 0x0A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    double value;
    while (std::fread(&value, sizeof value, 1, stdin) == 1) {
        const double rounded = corvane::money::round2(value);
        std::fwrite(&rounded, sizeof rounded, 1, stdout);
    }
    return 0;
}

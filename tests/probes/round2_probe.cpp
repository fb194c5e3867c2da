// Reads doubles (8 raw bytes each) from standard input and writes round2 of each to
// standard output, so the tests can hold the money header against the interpreter.
#include <cstdio>

#include "../../strategy/money.h"

int main() {
    double value;
    while (std::fread(&value, sizeof value, 1, stdin) == 1) {
        const double rounded = corvane::money::round2(value);
        std::fwrite(&rounded, sizeof rounded, 1, stdout);
    }
    return 0;
}

// tessivo-records-fixture FILE ROWS [PASSWORD]: makes a records file of ROWS card reads (see
// RecordsFixture.h); the password is Tessivo's default when not given.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RecordsFixture.h"
#include "records/RecordsDatabase.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE ROWS [PASSWORD]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long long rows = std::strtoll(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || rows < 0) {
        std::fprintf(stderr, "ROWS must be a whole number: %s\n", argv[2]);
        return 2;
    }
    std::string why;
    if (!MakeRecordsFile(argv[1], argc == 4 ? argv[3] : RecordsDatabase::kDefaultPassword, rows, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return 0;
}

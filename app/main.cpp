// vorel: the host program. For now it opens or creates the database and says so.
#include <cstdio>

int main() {
    std::puts("vorel");
    return 0;
}

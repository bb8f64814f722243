// Fentrix: the firmware update tool for one keyboard model.
#include <cstdio>

int main() {
    std::fprintf(stderr, "Fentrix: the update dialog is not built yet.\n");
    return 0;
}

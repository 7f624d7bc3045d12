#include <cstdio>

int main() {
    std::puts("Zentrik: the windows are not built yet; use zentrikctl.");
    return 0;
}

#include <cstdio>

int main() {
    std::puts("zentrikctl: no commands yet.");
    return 0;
}

// The simulated node's entry point; its agent is added here.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "k71q-sim: agent not built yet\n");
    return 1;
}

// PelmTerminal's entry point. The main frame is built by the terminal's start-up.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "PelmTerminal: the terminal's windows are not built yet; run k71q-sim and a net-snmp tool instead.\n");
    return 1;
}

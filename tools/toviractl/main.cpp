// toviractl: snapshots of the application, and (as the tool grows) box, session and live-channel helpers.

#include "Command.h"

#include <cstdio>
#include <cstring>

std::vector<Command> &commands()
{
    // Built on the first call, so the list exists even when a static initialiser in another file
    // calls this before main() starts.
    static std::vector<Command> list;
    return list;
}

static void printUsage()
{
    std::fprintf(stderr, "usage: toviractl COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command &command : commands())
        std::fprintf(stderr, "  %s\n", command.usage);
}

int main(int argc, char *argv[])
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage();
        return argc < 2 ? 2 : 0;
    }
    for (const Command &command : commands()) {
        // The command gets its own name as argv[0]: `toviractl session show` reaches it as
        // {session, show} with argc 2.
        if (!std::strcmp(argv[1], command.name))
            return command.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "toviractl: unknown command '%s'\n\n", argv[1]);
    printUsage();
    return 2;
}

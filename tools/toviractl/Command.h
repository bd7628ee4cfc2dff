#pragma once

#include <QStringList>

#include <functional>
#include <vector>

// A sub-command of toviractl: `toviractl NAME ARGS...`. Each runs in its own file and registers
// itself with TOVIRACTL_COMMAND.
struct Command
{
    const char *name;
    const char *usage;
    // Gets argc/argv from the sub-command on (argv[0] is the sub-command's name); returns the exit status.
    std::function<int(int argc, char **argv)> run;
};

std::vector<Command> &commands();

struct CommandRegistration
{
    explicit CommandRegistration(Command command) { commands().push_back(std::move(command)); }
};

#define TOVIRACTL_COMMAND(id, name, usage, fn) static const CommandRegistration registration_##id({name, usage, fn})

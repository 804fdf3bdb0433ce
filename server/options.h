// The command line of lorvane-server and its config file: every setting of a subcommand is one
// row of a table (name, default, help), read the same way from `--name VALUE`, `--name=VALUE` or
// a line `name = VALUE` of the file that `--config FILE` names (a flag wins over the file).
// `--help` prints the table with each default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Setting {
    const char* name;
    const char* value;         // placeholder in the help, "N", "URL"...
    const char* defaultValue;  // nullptr: required; "": optional, no default
    const char* help;
};

struct Arguments {
    std::map<std::string, std::string> values;  // every setting given or defaulted
    std::vector<std::string> positional;
    bool help = false;
};

// Reads argv[first..] against `settings` (plus --config and --help). False with *error for an
// unknown setting, a missing value, a config file that cannot be read or has a line that is not
// `name = value`, or a required setting left out (unless --help was asked).
bool parseArguments(int argc, char** argv, int first, const std::vector<Setting>& settings,
                    Arguments* arguments, std::string* error);

// "usage: lorvane-server COMMAND [settings] POSITIONAL" and one line per setting.
std::string usageText(const char* command, const char* positional, const char* what,
                      const std::vector<Setting>& settings);

// A whole decimal number from lowest to highest; false for anything else.
bool parseNumber(const std::string& text, int64_t lowest, int64_t highest, int64_t* value);

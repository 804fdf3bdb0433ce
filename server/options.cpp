/*
 * Turns argv and an optional config file into a name-to-value map checked against a table of
 * Setting rows. parseArguments scans the arguments, reads the file named by the last --config,
 * lays the flags over it and fills defaults, so a flag beats the file and the file beats a
 * default. usageText renders the same table as help; parseNumber checks digits and range.
 */
#include "server/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

const Setting* findSetting(const std::vector<Setting>& settings, const std::string& name) {
    for (const Setting& s : settings)
        if (name == s.name)
            return &s;
    return nullptr;
}

std::string trimmed(const std::string& text) {
    // Strips spaces, tabs and carriage returns at both ends, so CRLF files read like LF ones;
    // all-blank text gives "".
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool readConfig(const std::string& path, const std::vector<Setting>& settings,
                std::map<std::string, std::string>* values, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "config " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        size_t equals = text.find('=');
        // A line without '=' gets an empty name and fails; "port =" is accepted with an empty
        // value, and a later line for the same name replaces an earlier one.
        std::string name = equals == std::string::npos ? "" : trimmed(text.substr(0, equals));
        if (name.empty() || findSetting(settings, name) == nullptr) {
            *error = "config " + path + ": line " + std::to_string(number) +
                     ": not `setting = value` for a setting of this command";
            return false;
        }
        (*values)[name] = trimmed(text.substr(equals + 1));
    }
    return true;
}

} // namespace

bool parseArguments(int argc, char** argv, int first, const std::vector<Setting>& settings,
                    Arguments* arguments, std::string* error) {
    std::map<std::string, std::string> given;
    std::string config;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            arguments->help = true;
            continue;
        }
        // Anything not starting with "--", including single-dash words other than -h, is
        // positional.
        if (arg.rfind("--", 0) != 0) {
            arguments->positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2), value;
        size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (i + 1 < argc) {
            // The next argument becomes the value even when it starts with "--": "--port --help"
            // sets port to "--help".
            value = argv[++i];
        } else {
            *error = "--" + name + " needs a value";
            return false;
        }
        if (name == "config") {
            config = value;
        } else if (findSetting(settings, name) != nullptr) {
            given[name] = value;
        } else {
            *error = "unknown setting --" + name;
            return false;
        }
    }
    // The file is read only after every flag is seen, so --config may come anywhere; the flags in
    // `given` then overwrite its values.
    if (!config.empty() && !readConfig(config, settings, &arguments->values, error))
        return false;
    for (auto& [name, value] : given)
        arguments->values[name] = value;
    for (const Setting& s : settings) {
        if (arguments->values.count(s.name) != 0)
            continue;
        // With --help a required setting may be absent, so help still prints.
        if (s.defaultValue == nullptr) {
            if (!arguments->help) {
                *error = std::string("--") + s.name + " is required";
                return false;
            }
        } else {
            // An empty default still puts the name in values, with "".
            arguments->values[s.name] = s.defaultValue;
        }
    }
    return true;
}

std::string usageText(const char* command, const char* positional, const char* what,
                      const std::vector<Setting>& settings) {
    std::string text = std::string("usage: lorvane-server ") + command + " [settings]" +
                       (positional[0] ? " " : "") + positional + "\n" + what + "\nsettings:\n";
    for (const Setting& s : settings) {
        std::string left = std::string("  --") + s.name + " " + s.value;
        // Columns shorter than 28 are padded so help texts line up; longer ones just get one
        // space.
        if (left.size() < 28)
            left.resize(28, ' ');
        text += left + " " + s.help;
        if (s.defaultValue == nullptr)
            text += " (required)";
        else if (s.defaultValue[0] != 0)
            text += std::string(" (default ") + s.defaultValue + ")";
        text += "\n";
    }
    text += "  --config FILE                settings as `name = value` lines; flags win\n";
    return text;
}

bool parseNumber(const std::string& text, int64_t lowest, int64_t highest, int64_t* value) {
    size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // At most 18 characters, counting a '-', so strtoll stays in int64 range: 999999999999999999
    // is below 2^63. Leading zeros pass and "+5" fails.
    if (text.size() == start || text.size() > 18)
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    int64_t v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < lowest || v > highest)
        return false;
    *value = v;
    return true;
}

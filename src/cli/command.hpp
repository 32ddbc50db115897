#pragma once
// Commands and flags are data; the parser walks them in one pass.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/duration.hpp"
#include "base/error.hpp"
#include "ui/io.hpp"

namespace brontavel {

enum class FlagType { boolean, text, duration };

struct Flag {
    std::string name;
    char shorthand = 0;
    FlagType type = FlagType::boolean;
    std::string help;
    std::shared_ptr<bool> boolValue;
    std::shared_ptr<std::string> textValue;
    std::shared_ptr<Duration> durationValue;
    std::string defaultText;  // as help shows it; empty for a zero default

    // Parses value into the flag's storage.
    Outcome set(std::string_view value);
    // "-m, --message" or "--dir", as errors name the flag.
    std::string spelled() const;
};

// How many positional arguments a command takes.
struct ArgRule {
    enum class Kind { any, none, between } kind = Kind::any;
    int min = 0, max = 0;

    static ArgRule any() { return {}; }
    static ArgRule none() { return {Kind::none}; }
    static ArgRule atMost(int n) { return {Kind::between, 0, n}; }
    static ArgRule exactly(int n) { return {Kind::between, n, n}; }
    static ArgRule between(int lo, int hi) { return {Kind::between, lo, hi}; }

    Outcome check(const std::vector<std::string>& args, const std::string& commandPath) const;
};

struct Command;

// What a run function gets: the run's context, its streams and the positional arguments.
struct Run {
    const Context& ctx;
    Io& io;
    std::vector<std::string> args;
};

struct Command {
    std::string use;  // "deploy [project]"
    std::string shortHelp;
    ArgRule args;
    std::string longHelp;
    std::string example;
    std::vector<std::string> aliases;
    std::vector<Flag> flags;
    std::vector<Command> children;
    std::function<Outcome(Run&)> run;
    bool hidden = false;
    bool rawArgs = false;  // every word after the command is a positional, flags included

    std::string name() const { return use.substr(0, use.find(' ')); }
    bool named(std::string_view word) const;
    const Command* child(std::string_view word) const;
    Command* child(std::string_view word);
    const Flag* flag(std::string_view name) const;
    Flag* flag(std::string_view name);
    const Flag* flag(char shorthand) const;
    Flag* flag(char shorthand);

    std::shared_ptr<bool> boolFlag(std::string name, char shorthand, bool value, std::string help);
    std::shared_ptr<std::string> textFlag(std::string name, char shorthand, std::string value, std::string help);
    std::shared_ptr<Duration> durationFlag(std::string name, char shorthand, Duration value, std::string help);
};

// Finds the command that args name, parses its flags and calls its run function.
// Help, version and completion output go to io.out; nothing is printed for an error.
Outcome execute(Command& root, const std::vector<std::string>& args, const Context& ctx, Io& io);

}  // namespace brontavel

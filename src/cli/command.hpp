#pragma once
// Commands and flags are data; the parser walks them in one pass.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/client.hpp"
#include "api/http.hpp"
#include "base/context.hpp"
#include "base/duration.hpp"
#include "base/error.hpp"
#include "ui/io.hpp"

namespace brontavel {

struct Invocation;

// A completion candidate, with what it is for the shells that show that (zsh, fish, PowerShell).
struct Candidate {
    std::string value;
    std::string description;

    bool operator==(const Candidate&) const = default;
};
// Offers the values a flag or a command's positional argument can take; typed holds the positional
// arguments before it (none for a flag's value). Fails silently: what it can't learn, it doesn't offer.
using Completer = std::function<std::vector<Candidate>(Invocation&, const std::vector<std::string>& typed)>;

// Where a flag's value lands, in the order of FlagType.
using FlagValue =
    std::variant<std::shared_ptr<bool>, std::shared_ptr<std::string>, std::shared_ptr<Duration>, std::shared_ptr<int>>;
enum class FlagType { boolean, text, duration, count };

struct Flag {
    std::string name;
    char shorthand = 0;
    std::string help;
    FlagValue value;
    std::string defaultText;  // as help shows it; empty for a zero default
    Completer complete;       // its values, for shell completion; none: the shell offers paths

    FlagType type() const { return static_cast<FlagType>(value.index()); }
    // Parses text into the flag's storage.
    Outcome set(std::string_view text);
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

// What a run function gets: the run's context, its streams, the positional arguments, the
// transport its clients and uploads share, so one run reuses its connections, and the credential
// store that keeps the token (none: the settings file alone).
struct Invocation {
    const Context& ctx;
    Io& io;
    std::vector<std::string> args;
    std::shared_ptr<HttpTransport> http;
    std::shared_ptr<CredentialStore> credentials = nullptr;

    // A client from the settings, read afresh.
    client newClient() const { return brontavel::newClient(http, credentials.get()); }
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
    std::function<Outcome(Invocation&)> run;
    bool hidden = false;
    bool rawArgs = false;    // every word after the command is a positional, flags included
    Completer completeArgs;  // its positional arguments, for shell completion

    std::string name() const { return use.substr(0, use.find(' ')); }
    bool named(std::string_view word) const;
    const Command* child(std::string_view word) const;
    Command* child(std::string_view word);
    const Flag* flag(std::string_view name) const;
    Flag* flag(std::string_view name);
    const Flag* flag(char shorthand) const;
    Flag* flag(char shorthand);

    // Binds a flag to a member of the command's options; the member's initial value is the default.
    template <class Options, class T>
    void flag(const std::shared_ptr<Options>& options, T Options::*member, std::string name, char shorthand,
              std::string help) {
        addFlag(std::shared_ptr<T>(options, &(options.get()->*member)), std::move(name), shorthand, std::move(help));
    }

private:
    void addFlag(FlagValue value, std::string name, char shorthand, std::string help);
};

// Adds the commands every tree has: help, completion and the hidden one shells ask for candidates.
void addBuiltins(Command& root);

// Finds the command that run.args name, parses its flags and calls its run function with its positionals.
// Help, version and completion output go to run.io.out; nothing is printed for an error.
Outcome execute(Command& root, Invocation run);

}  // namespace brontavel

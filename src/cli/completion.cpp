/*
 * Completes command lines by having the shell call the program back. The completion command prints
 * a script for one shell; at each Tab that script runs the hidden command with the words typed so
 * far, and candidates works out what fits the last of them. It first walks the earlier words to
 * find the command reached and its positional arguments, then offers flag values, flags,
 * sub-commands or arguments. Both commands keep a reference to the root, which must outlive them,
 * and the scripts rely on the output being one value per line with a tab before its description.
 */
#include "cli/completion.hpp"

#include "base/text.hpp"
#include "cli/help.hpp"

namespace brontavel {

namespace {

// The slice of COMP_WORDS leaves out the program's name and ends with the word under the cursor.
// IFS is a newline alone, so a candidate with spaces stays in one piece. With nothing found, "-o
// default" lets bash complete file names.
const char* bashScript = R"SH(# bash completion for brontavel
_brontavel_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local IFS=$'\n'
    local -a found
    found=($(brontavel __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null))
    # bash shows no descriptions: each line's value is what comes before its tab.
    COMPREPLY=($(compgen -W "${found[*]%%$'\t'*}" -- "$cur"))
}
complete -o default -F _brontavel_complete brontavel
)SH";

// Works sourced (loading the completion system first if that hasn't been done yet), and saved as
// _brontavel in a folder of $fpath, where the file is the function's body, run at the first Tab.
const char* zshScript = R"SH(#compdef brontavel
# zsh completion for brontavel
_brontavel() {
    local -a found
    found=("${(@f)$(brontavel __complete "${(@)words[2,CURRENT]}" 2>/dev/null)}")
    found=("${(@)found:#}")
    if (( ${#found} )); then
        # "value<tab>description" lines become _describe's "value:description", a colon in the value escaped.
        local -a described
        local line
        for line in "${(@)found}"; do
            if [[ $line == *$'\t'* ]]; then
                described+=("${${line%%$'\t'*}//:/\\:}:${line#*$'\t'}")
            else
                described+=("${line//:/\\:}")
            fi
        done
        _describe -t values brontavel described
    else
        # Nothing of ours fits (a value, such as --dir's): paths.
        [[ $PREFIX == --*=* ]] && compset -P '*='
        _files
    fi
}
if [[ $funcstack[1] == _brontavel ]]; then
    _brontavel "$@"
else
    (( $+functions[compdef] )) || { autoload -Uz compinit && compinit }
    compdef _brontavel brontavel
fi
)SH";

// The first commandline call gives the words before the cursor, the second the word at it, and the
// slice from 2 drops the program's name. "-f" turns fish's own file names off, so the function has
// to ask for paths itself when nothing is found.
const char* fishScript = R"SH(# fish completion for brontavel
function __brontavel_complete
    set -l words (commandline -opc) (commandline -ct)
    set -l found (brontavel __complete $words[2..-1] 2>/dev/null)
    if set -q found[1]
        printf '%s\n' $found
    else
        # Nothing of ours fits (a value, such as --dir's): paths.
        complete -C "'' "(commandline -ct)
    end
end
complete -c brontavel -f -a '(__brontavel_complete)'
)SH";

// The parsed command line holds no element for an empty last word, so one is added by hand;
// without it the word before would be completed again. CompletionResult refuses an empty tooltip,
// so a value with no description serves as its own.
const char* powershellScript = R"SH(# powershell completion for brontavel
Register-ArgumentCompleter -Native -CommandName brontavel -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $words = @($commandAst.CommandElements | Select-Object -Skip 1 | ForEach-Object { $_.ToString() })
    if ($wordToComplete -eq '') {
        # Before PowerShell 7.3 (and in its Legacy mode) an empty argument never reaches a native
        # program, so it goes as '""'; from 7.3 on, '' arrives as an empty argument.
        $legacy = $PSVersionTable.PSVersion -lt [version]'7.3' -or $PSNativeCommandArgumentPassing -eq 'Legacy'
        $words += if ($legacy) { '""' } else { '' }
    }
    & brontavel __complete @words 2>$null | ForEach-Object {
        # Each line is a value, then a tab and its description when it has one.
        $value, $description = $_ -split "`t", 2
        if (-not $description) { $description = $value }
        [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $description)
    }
}
)SH";

Command scriptCmd(const char* shell, const char* script, const char* loadLine) {
    Command cmd{shell, format("Generate the autocompletion script for %s", shell), ArgRule::none()};
    cmd.longHelp = format(
        "Generate the autocompletion script for %s.\n\nTo load completions in your current shell "
        "session:\n\n  %s",
        shell, loadLine);
    // Keeps only the pointer to the script, which works because the scripts are string literals
    // and live as long as the program.
    cmd.run = [script](Invocation& r) -> Outcome {
        r.io.out << script;
        return {};
    };
    return cmd;
}

// Tells whether the word after this one is the flag's value. "--dir" says yes for a text flag,
// "--dir=x" no, since it carries its value already, and a boolean flag no. A flag the command
// doesn't list counts as taking none.
bool takesValue(const Command& cmd, std::string_view word) {
    const Flag* f = nullptr;
    if (startsWith(word, "--") && word.find('=') == std::string_view::npos) f = cmd.flag(word.substr(2));
    else if (word.size() == 2 && word[0] == '-') f = cmd.flag(word[1]);
    return f && f->type() != FlagType::boolean;
}

}  // namespace

Command completionCmd(const Command& root) {
    Command cmd{"completion", "Generate the autocompletion script for the specified shell", ArgRule::any()};
    cmd.longHelp =
        "Generate the autocompletion script for " + root.name() +
        " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.";
    // Alone it shows its help; a shell it has no script for is an error.
    cmd.run = [&root](Invocation& r) -> Outcome {
        // Looked up at run time, since the local cmd is gone once it has been returned. This needs
        // the command to stand directly under root with this name.
        const Command& self = *root.child("completion");
        if (r.args.empty()) {
            r.io.out << helpText({&root, &self});
            return {};
        }
        std::string shells;
        // The four children give "bash, fish, powershell or zsh".
        for (size_t i = 0; i < self.children.size(); ++i)
            shells += (i == 0 ? "" : i + 1 == self.children.size() ? " or " : ", ") + self.children[i].name();
        return fail(errorf("no completion script for %s: choose %s", quote(r.args[0]).c_str(), shells.c_str()));
    };
    cmd.children = {
        scriptCmd("bash", bashScript, "source <(brontavel completion bash)"),
        scriptCmd("fish", fishScript, "brontavel completion fish | source"),
        scriptCmd("powershell", powershellScript, "brontavel completion powershell | Out-String | Invoke-Expression"),
        scriptCmd("zsh", zshScript, "source <(brontavel completion zsh)"),
    };
    return cmd;
}

Command completeCmd(const Command& root) {
    Command cmd{"__complete", "Print completion candidates", ArgRule::any()};
    cmd.hidden = true;
    // The words to complete can look like flags: "--pro" has to reach candidates as it is, not be
    // parsed as a flag of this command.
    cmd.rawArgs = true;
    cmd.run = [&root](Invocation& r) -> Outcome {
        for (const auto& c : candidates(root, r.args, r))
            r.io.out << c.value << (c.description.empty() ? "" : "\t" + c.description) << "\n";
        return {};
    };
    return cmd;
}

std::vector<Candidate> candidates(const Command& root, const std::vector<std::string>& words, Invocation& r) {
    const Command* cmd = &root;
    std::string partial = words.empty() ? "" : words.back();
    if (partial == "\"\"") partial.clear();  // a shell that could not pass an empty word quoted it
    const Flag* valueOf = nullptr;           // the flag whose value the last word is
    std::vector<std::string> typed;          // the positional arguments before the last word
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& w = words[i];
        if (takesValue(*cmd, w)) {
            valueOf = startsWith(w, "--") ? cmd->flag(std::string_view(w).substr(2)) : cmd->flag(w[1]);
            // In "deploy --project shop" and an empty last word, "shop" is skipped as a finished
            // value and valueOf is cleared. In "deploy --project sh" the value is the last word
            // itself, so valueOf stays set and the loop ends.
            if (i + 2 < words.size()) ++i, valueOf = nullptr;
            continue;
        }
        if (startsWith(w, "-")) continue;
        // A word names a sub-command only until the first positional argument; after that the same
        // word is an argument.
        if (const Command* next = cmd->child(w); next && typed.empty()) cmd = next;
        else typed.push_back(w);
    }
    std::vector<Candidate> found;
    auto offer = [&](const std::vector<Candidate>& all) {
        for (const auto& c : all)
            if (startsWith(c.value, partial)) found.push_back(c);
    };
    if (valueOf) {
        // Without a completer of its own the shell offers file names.
        if (valueOf->complete) offer(valueOf->complete(r, {}));
        return found;
    }
    // For "--project=sh" eq is 9: the name is the 7 characters from 2, the value starts at 10, and
    // each match is given back with "--project=" in front, because the shell replaces the whole
    // word.
    if (size_t eq = partial.find('='); startsWith(partial, "--") && eq != std::string::npos) {
        // "--project=sh": the flag's values, each written the same way.
        const Flag* f = cmd->flag(std::string_view(partial).substr(2, eq - 2));
        if (f && f->complete)
            for (auto c : f->complete(r, {}))
                if (startsWith(c.value, std::string_view(partial).substr(eq + 1)))
                    found.push_back({partial.substr(0, eq + 1) + c.value, c.description});
        return found;
    }
    if (startsWith(partial, "-")) {
        std::vector<Candidate> flags{{"--help", "help for " + cmd->name()}};
        if (cmd == &root) flags.push_back({"--version", "version for " + cmd->name()});
        for (const Flag& f : cmd->flags) flags.push_back({"--" + f.name, f.help});
        offer(flags);
        return found;
    }
    std::vector<Candidate> commands;
    for (const Command& c : cmd->children)
        if (!c.hidden) commands.push_back({c.name(), c.shortHelp});
    // While sub-commands can still follow, they alone are offered; completeArgs gets its turn when
    // there are none to show or an argument has been typed.
    if (!commands.empty() && typed.empty()) offer(commands);
    else if (cmd->completeArgs) offer(cmd->completeArgs(r, typed));
    return found;
}

}  // namespace brontavel

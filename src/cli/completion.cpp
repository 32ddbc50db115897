#include "cli/completion.hpp"

#include "base/text.hpp"

namespace brontavel {

namespace {

const char* bashScript = R"SH(# bash completion for brontavel
_brontavel_complete() {
    local cur="${COMP_WORDS[COMP_CWORD]}"
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$(brontavel __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)" -- "$cur"))
}
complete -o default -F _brontavel_complete brontavel
)SH";

const char* zshScript = R"SH(#compdef brontavel
# zsh completion for brontavel
_brontavel() {
    local -a found
    found=("${(@f)$(brontavel __complete "${(@)words[2,CURRENT]}" 2>/dev/null)}")
    compadd -- "${(@)found:#}"
}
compdef _brontavel brontavel
)SH";

const char* fishScript = R"SH(# fish completion for brontavel
function __brontavel_complete
    set -l words (commandline -opc) (commandline -ct)
    brontavel __complete $words[2..-1] 2>/dev/null
end
complete -c brontavel -f -a '(__brontavel_complete)'
)SH";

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
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }
}
)SH";

Command scriptCmd(const char* shell, const char* script, const char* loadLine) {
    Command cmd{shell, format("Generate the autocompletion script for %s", shell), ArgRule::none()};
    cmd.longHelp = format(
        "Generate the autocompletion script for %s.\n\nTo load completions in your current shell "
        "session:\n\n  %s",
        shell, loadLine);
    cmd.run = [script](Invocation& r) -> Outcome {
        r.io.out << script;
        return {};
    };
    return cmd;
}

bool takesValue(const Command& cmd, std::string_view word) {
    const Flag* f = nullptr;
    if (startsWith(word, "--") && word.find('=') == std::string_view::npos) f = cmd.flag(word.substr(2));
    else if (word.size() == 2 && word[0] == '-') f = cmd.flag(word[1]);
    return f && f->type() != FlagType::boolean;
}

}  // namespace

Command completionCmd(const Command& root) {
    Command cmd{"completion", "Generate the autocompletion script for the specified shell", ArgRule::none()};
    cmd.longHelp =
        "Generate the autocompletion script for " + root.name() +
        " for the specified shell.\nSee each sub-command's help for details on how to use the generated script.";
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
    cmd.rawArgs = true;
    cmd.run = [&root](Invocation& r) -> Outcome {
        for (const auto& c : candidates(root, r.args)) r.io.out << c << "\n";
        return {};
    };
    return cmd;
}

std::vector<std::string> candidates(const Command& root, const std::vector<std::string>& words) {
    const Command* cmd = &root;
    std::string partial = words.empty() ? "" : words.back();
    if (partial == "\"\"") partial.clear();  // a shell that could not pass an empty word quoted it
    bool wantsValue = false;
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string& w = words[i];
        wantsValue = takesValue(*cmd, w);
        if (wantsValue) {
            if (i + 2 < words.size()) ++i, wantsValue = false;
            continue;
        }
        if (const Command* next = cmd->child(w); next && !startsWith(w, "-")) cmd = next;
    }
    std::vector<std::string> out;
    if (wantsValue) return out;  // the shell offers file names
    if (startsWith(partial, "-")) {
        std::vector<std::string> names{"--help"};
        if (cmd == &root) names.push_back("--version");
        for (const Flag& f : cmd->flags) names.push_back("--" + f.name);
        for (const auto& n : names)
            if (startsWith(n, partial)) out.push_back(n);
        return out;
    }
    for (const Command& c : cmd->children)
        if (!c.hidden && startsWith(c.name(), partial)) out.push_back(c.name());
    return out;
}

}  // namespace brontavel

// main.cpp - kadsh: run KaD commands from script files, standard input or a terminal.
//
//   kadsh [--dot FILE] [SCRIPT...]
//
// With scripts, runs each in turn and exits with status 1 when any line
// failed. Without, reads standard input: a terminal gets a prompt (and line
// editing with history when kadsh was built with libedit).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "Shell.hpp"

#ifdef KADSH_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

void usage(std::FILE* to) {
    std::fputs("usage: kadsh [--dot FILE] [SCRIPT...]\n"
               "  Runs KaD commands from each SCRIPT, or from standard input ('-' or none).\n"
               "  --dot FILE  at the end, write the trees of the named instances as Graphviz DOT\n"
               "              (and FILE's .svg when the dot program is installed)\n"
               "  Type 'help' for the commands.\n",
               to);
}

bool readLine(bool prompt, std::string& line) {
#ifdef KADSH_HAVE_LIBEDIT
    if (prompt) {
        char* text = readline("kadsh> ");
        if (!text) return false;
        line = text;
        if (*text) add_history(text);
        std::free(text);
        return true;
    }
#endif
    if (prompt) {
        std::fputs("kadsh> ", stdout);
        std::fflush(stdout);
    }
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> scripts;
    std::string dotFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--dot") == 0) {
            if (i + 1 == argc) {
                usage(stderr);
                return 2;
            }
            dotFile = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "kadsh: unknown option '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        } else {
            scripts.push_back(argv[i]);
        }
    }

    int status = 0;
    {
        kadsh::Shell shell(stdout, stderr);
        if (scripts.empty()) scripts.push_back("-");
        for (const std::string& script : scripts) {
            if (shell.finished()) break;
            if (script == "-") {
                const bool terminal = isatty(0) != 0;
                std::string line;
                for (int number = 1; !shell.finished() && readLine(terminal, line); ++number)
                    shell.execute(line, terminal ? "" : "<stdin>", number);
                if (terminal) std::fputc('\n', stdout);
                continue;
            }
            std::FILE* in = std::fopen(script.c_str(), "r");
            if (!in) {
                std::fprintf(stderr, "kadsh: cannot open '%s'\n", script.c_str());
                status = 1;
                continue;
            }
            shell.runFile(in, script);
            std::fclose(in);
        }
        if (!dotFile.empty()) {
            std::string quoted;
            for (char c : dotFile) {
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += c;
            }
            shell.execute("dot all > \"" + quoted + "\"", "", 0);
        }
        if (shell.errorCount() > 0) status = 1;
    }
    return status;
}

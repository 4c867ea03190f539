// main.cpp - kadsh: run KaD commands from script files, standard input or a terminal.
//
//   kadsh [--dot FILE] [--check-nodes] [SCRIPT...]
//
// With scripts, runs each in turn and exits with status 1 when any line
// failed. Without, reads standard input: a terminal gets a prompt (and line
// editing with history when kadsh was built with libedit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <kad/kad.h>

#include "Shell.hpp"

#ifdef KADSH_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: kadsh [--dot FILE] [--check-nodes] [SCRIPT...]\n"
        "  Runs KaD commands from each SCRIPT, or from standard input ('-' or none).\n"
        "  --dot FILE  at the end, write the trees of the named instances as Graphviz DOT\n"
        "              (and FILE's .svg when the dot program is installed)\n"
        "  --check-nodes  fail when the session leaves nodes behind\n"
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
    bool checkNodes = false;  // fail when the session leaves nodes behind (for tests)
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--check-nodes") == 0) {
            checkNodes = true;
        } else if (std::strcmp(argv[i], "--dot") == 0) {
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
    if (checkNodes) {
        // KaD makes some process-wide nodes on first use (a type's meta-instance,
        // an event's descriptor node). A silent first run of the scripts makes
        // them, so that the checked run must give back every node it made.
        std::FILE* sink = std::fopen("/dev/null", "w");
        if (!sink) return 2;
        {
            kadsh::Shell warmUp(sink, sink);
            for (const std::string& script : scripts) {
                if (std::FILE* in = script == "-" ? nullptr : std::fopen(script.c_str(), "r")) {
                    warmUp.runFile(in, script);
                    std::fclose(in);
                }
            }
        }
        std::fclose(sink);
    }
    const int nodesBefore = kaGetInterfaceCount();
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
        shell.close();
        if (shell.errorCount() > 0) status = 1;
    }
    if (checkNodes && kaGetInterfaceCount() != nodesBefore) {
        std::fprintf(stderr, "kadsh: the session left %d nodes behind\n",
                     kaGetInterfaceCount() - nodesBefore);
        status = 1;
    }
    return status;
}

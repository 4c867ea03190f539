// Shell.hpp - the command interpreter of kadsh, a host for KaD you can type into.
//
// A Shell reads commands one line at a time and drives KaD with them: it
// defines packages, classes and properties through the schema meta-classes,
// creates named instances, reads and writes their properties as text, prints
// trees and the events it listens to. It owns every node it names and every
// listener it adds, and gives all of them back when it is destroyed, so a
// session leaves the node count where it found it.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <kad/instances/NodeRef.hpp>

namespace kad {
class KaApplication;
class KaClass;
class KaDataType;
class KaDatabaseClient;
class KaEvent;
class KaEventInfo;
class KaPropInfo;
class KaTransaction;
}  // namespace kad

namespace kadsh {

struct Token {
    std::string text;
    bool quoted = false;  // written in double quotes: never a keyword, may be empty
};

/// Splits a line into words: blanks separate them, double quotes keep blanks
/// (with \" \\ and \n escapes inside), and a word that starts with # begins a
/// comment that runs to the end of the line. Throws ShellError on an
/// unterminated quote.
std::vector<Token> tokenize(const std::string& line);

/// A mistake in a command, reported as one error line.
struct ShellError {
    std::string message;
};

class EventPrinter;

class Shell {
public:
    /// Normal output goes to `out`, error and warning lines to `err`.
    Shell(std::FILE* out, std::FILE* err);
    /// close().
    ~Shell();
    /// Removes the listeners, destroys the instance trees, classes and
    /// packages the session made, and releases every node it held; a failure
    /// on the way is reported as an error. Runs once.
    void close();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    /// Runs one line. `source` and `line` locate it in error lines
    /// ("source:line: message"); an empty source gives "error: message".
    /// Returns false when the command failed. Never throws.
    bool execute(const std::string& text, const std::string& source, int line);
    /// Runs every line of `in`; returns the number of lines that failed.
    int runFile(std::FILE* in, const std::string& source);

    /// True once the "quit" command ran.
    bool finished() const { return quit_; }
    int errorCount() const { return errors_; }

    // Called by the event printers while KaD delivers an event.
    void printEvent(kad::KaEvent* event, const std::string& what);

private:
    using Args = std::vector<Token>;
    struct Command {
        const char* name;
        const char* usage;
        const char* help;
        void (Shell::*run)(const Args& args);
    };
    static const Command kCommands[];

    // Commands.
    void cmdHelp(const Args& args);
    void cmdEcho(const Args& args);
    void cmdPackage(const Args& args);
    void cmdUse(const Args& args);
    void cmdClass(const Args& args);
    void cmdProp(const Args& args);
    void cmdEnum(const Args& args);
    void cmdEvent(const Args& args);
    void cmdSend(const Args& args);
    void cmdNew(const Args& args);
    void cmdSet(const Args& args);
    void cmdGet(const Args& args);
    void cmdList(const Args& args);
    void cmdTree(const Args& args);
    void cmdListen(const Args& args);
    void cmdUnlisten(const Args& args);
    void cmdDestroy(const Args& args);
    void cmdCopy(const Args& args);
    void cmdCount(const Args& args);
    void cmdDot(const Args& args);
    void cmdQuit(const Args& args);
    void cmdBegin(const Args& args);
    void cmdCommit(const Args& args);
    void cmdRollback(const Args& args);
    void cmdUndo(const Args& args);
    void cmdRedo(const Args& args);
    void stepHistory(const Args& args, bool undo);

    // Lookups; each throws ShellError when nothing matches.
    kad::KaInterface* instance(const std::string& name);
    kad::KaInterface* findInstance(const std::string& name) const;  // null when unknown
    kad::KaClass* findClass(const std::string& name);
    kad::KaApplication* currentPackage();
    kad::KaApplication* findPackage(const std::string& name);
    /// The event `name` of the node's class (null when it has none).
    kad::KaEventInfo* findEvent(kad::KaInterface* node, const std::string& name);
    /// "name.Prop" split into the instance and the descriptor its property
    /// name designates (instance properties first, unique prefixes allowed).
    std::pair<kad::KaInterface*, kad::KaPropInfo*> property(const std::string& dotted);

    /// Binds `name` to `node`, taking over the reference `node` carries.
    void bind(const std::string& name, kad::NodeRef node);
    void checkNewName(const std::string& name);
    /// The name of a node for output: its shell name, or "<Class>" for one
    /// the session did not name.
    std::string label(kad::KaInterface* node);

    std::string valueText(kad::KaInterface* node, kad::KaPropInfo* prop, bool quote);
    /// A new value of `type` from text; handles are written as instance names
    /// (or "none"). Throws ShellError when the text is no value of the type.
    void* valueFromText(kad::KaDataType* type, const std::string& text);
    std::string valueToText(kad::KaDataType* type, void* value);
    /// The chosen properties the node has, as (name, text); unreadable ones
    /// read "<unreadable>".
    std::vector<std::pair<std::string, std::string>> shownValues(
        kad::KaInterface* node, const std::vector<std::string>& props, bool quote);
    static std::string classNameOf(kad::KaInterface* node);
    void printTree(kad::KaInterface* root, const std::vector<std::string>& props);
    // The trees are drawn here rather than with kad::dotTree, which knows
    // nothing of the names the session gives its instances.
    std::string dotTree(const std::vector<kad::KaInterface*>& roots,
                        const std::vector<std::string>& props);
    void writeDot(const std::string& graph, const std::string& file);

    void say(const std::string& text);
    void report(const char* kind, const std::string& message);

    std::FILE* out_;
    std::FILE* err_;
    std::string source_;
    int line_ = 0;
    int errors_ = 0;
    bool quit_ = false;
    bool closed_ = false;
    int startCount_;  // the node count when the session began

    struct Named {
        std::string name;
        kad::NodeRef node;  // the session's reference on the instance
    };
    std::vector<Named> names_;                            // in the order they were made
    std::unordered_map<std::string, std::size_t> index_;  // name -> its place in names_
    std::unordered_map<kad::KaInterface*, std::string> labels_;
    std::vector<kad::NodeRef> packages_;   // package nodes the session made
    std::vector<kad::NodeRef> classes_;    // class nodes the session made
    std::vector<kad::KaDataType*> types_;  // enumerated types the session registered (owned)
    kad::NodeRef current_;                 // the node of the package the session works in
    /// The current package, or null when there is none or it was destroyed.
    kad::KaApplication* livePackage() const;
    // Transactions, each held by its node as a host's transaction handle
    // holds it: the open ones (innermost last), the committed outermost ones
    // that undo takes back (latest last), and the undone ones redo applies.
    std::vector<kad::NodeRef> open_;
    std::vector<kad::NodeRef> undoable_;
    std::vector<kad::NodeRef> redoable_;
    std::string transactionName(kad::KaInterface* node);
    std::vector<std::unique_ptr<EventPrinter>> listeners_;
    // The name an instance of pendingClass_ will get once 'new' or 'copy' returns.
    std::string pendingName_;
    kad::KaClass* pendingClass_ = nullptr;
    struct Pending {
        Shell& shell;
        Pending(Shell& s, const std::string& name, kad::KaClass* cls) : shell(s) {
            shell.pendingName_ = name;
            shell.pendingClass_ = cls;
        }
        ~Pending() {
            shell.pendingName_.clear();
            shell.pendingClass_ = nullptr;
        }
    };
};

}  // namespace kadsh

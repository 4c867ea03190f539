// Shell.cpp - the commands of kadsh and the session state behind them.
#include "Shell.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <kad/kad.h>
#include <kad/cpp/Object.hpp>
#include <kad/cpp/Ranges.hpp>
#include <kad/cpp/TreeDump.hpp>
#include <kad/foundation/FirstFailure.hpp>
#include <kad/kad.hpp>
#include <kad/meta/TypeKaClass.hpp>

using namespace kad;

namespace kadsh {

// ---- Words ---------------------------------------------------------------------------------

std::vector<Token> tokenize(const std::string& line) {
    // Cuts a line into words at white space. A word that starts with a quote runs to the closing
    // quote, blanks included, so `set a.t "x y" # note` gives three words: set, a.t and x y.
    std::vector<Token> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // The cast matters here and in the other character tests: these functions are undefined
        // for negative values, which a plain char can hold.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // Looked at only where a word begins, so `a#b` stays one word and a quoted "#" is ordinary
        // text.
        if (line[i] == '#') break;
        Token word;
        if (line[i] == '"') {
            // Lets commands tell a mark such as : or = from the same character typed as text. An
            // empty pair of quotes still makes a word.
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character as it is, so \" does not close the quote;
                // \n becomes a line break. A backslash at the very end has nothing to take, and
                // the quote then counts as unterminated.
                if (c == '\\' && i < line.size()) {
                    c = line[i++];
                    if (c == 'n') c = '\n';
                }
                word.text += c;
            }
            if (!closed) throw ShellError{"unterminated quote"};
        } else {
            // Quotes inside such a word are kept as plain characters, and the word ends at the
            // next blank even between them.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word.text += line[i++];
        }
        // After a closing quote the next word may start at once: `"a"b` gives the two words a and
        // b.
        words.push_back(std::move(word));
    }
    return words;
}

namespace {

// Commands that work on instances, such as new, set, get, copy, send and destroy, act as the
// external client. Making packages, classes, properties, events and types, and the final teardown,
// use the internal one.
KaDatabaseClient* external() { return KaDatabaseClient::getExternalClient(); }
KaDatabaseClient* internal() { return KaDatabaseClient::getInternalClient(); }

// The first character may not be a digit: "a1" and "_x" pass, "1a" and the empty text do not. A
// dot is refused too, which matters because property() takes the part before the first dot as the
// instance name.
bool isIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// The lengths are compared first; otherwise std::equal could read past the end of `b`.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// The words from `first` on, joined by single blanks: the text of a value.
std::string joined(const std::vector<Token>& args, std::size_t first) {
    // Blanks between words shrink to one while those inside quotes stay: the words x and "y  z"
    // become x y  z. When no word is left from `first` on, the text is empty.
    std::string text;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (i > first) text += ' ';
        text += args[i].text;
    }
    return text;
}

// Escapes what tokenize() would otherwise take as special, so the result reads back as the same
// text. A line break is written as the two characters \n, which Graphviz also shows as a new line
// in a label.
std::string dotQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

/// The text as it would be typed: in quotes when it is empty or has blanks or quotes.
std::string quotedIfNeeded(const std::string& text) {
    // A backslash alone needs no quotes, because tokenize() gives it a meaning only inside them.
    if (!text.empty() && text.find_first_of(" \t\n\"") == std::string::npos) return text;
    return dotQuoted(text);
}

/// A value made from text, destroyed through its data type.
class OwnedValue {
public:
    // Takes over the value. The type may be null only if the value is null too, since the
    // destructor goes through it.
    OwnedValue(KaDataType* type, void* value) : type_(type), value_(value) {}
    ~OwnedValue() {
        if (value_) type_->destroy(value_);
    }
    OwnedValue(const OwnedValue&) = delete;
    OwnedValue& operator=(const OwnedValue&) = delete;
    void* get() const { return value_; }

private:
    KaDataType* type_;
    void* value_;
};

/// A string from a text conversion, released through the host allocator.
struct HostText {
    // May be null, when the conversion gives no text; textOf() then shows an empty string.
    char* text;
    ~HostText() { hostRelease(text); }
};

const char* typeName(KaDataType* type) { return type ? type->getName() : "(no type)"; }

/// The number types convert by reading a leading number and ignoring what
/// follows (and integers keep their low bits). The shell insists on the whole
/// text being a number the type can hold.
bool isNumberName(const char* name, std::initializer_list<const char*> names) {
    // Names are compared exactly, and a type without a name matches none of them.
    return name && std::any_of(names.begin(), names.end(),
                               [&](const char* n) { return std::strcmp(n, name) == 0; });
}

/// Why `text` is no value of `type`, or empty when it is (or the type is no number).
std::string numberMistake(KaDataType* type, const std::string& text) {
    const char* name = type->getName();
    const std::string what = "\"" + text + "\" is not a value of type \"" + typeName(type) + "\"";
    const char* begin = text.c_str();
    char* end = nullptr;
    if (isNumberName(name, {"double", "float", "single"})) {
        // strtod reports where it stopped. If it did not move, there was no number; if it stopped
        // before the end, something follows. So "1.5" passes, while "1.5x" and the empty text are
        // refused.
        std::strtod(begin, &end);
        return end == begin || *end != '\0' ? what : "";
    }
    if (isNumberName(name, {"int8", "int16", "int32", "int", "long", "short", "byte", "bool"})) {
        // strtoll sets errno when a number is too large but never clears it, so an older ERANGE
        // would make a good number look wrong.
        errno = 0;
        // Reads base 10 only: for "0x10" it stops at the x, and the text is refused.
        const long long n = std::strtoll(begin, &end, 10);
        if (end == begin || *end != '\0' || errno == ERANGE) return what;
        // A bool takes just 0 and 1, however many bits it is stored in, so it is treated as one
        // bit wide.
        const int bits = std::strcmp(name, "bool") == 0 ? 1 : type->getSizeInBits();
        // With 8 bits the upper limit is (1 << 7) - 1 = 127 and the lower one -127 - 1 = -128, so
        // "300" is refused and the message gives both limits.
        const long long high = bits == 1 ? 1 : (1LL << (bits - 1)) - 1;
        const long long low = bits == 1 ? 0 : -high - 1;
        if (bits < 64 && (n < low || n > high))
            return what + " (from " + std::to_string(low) + " to " + std::to_string(high) + ")";
        return "";
    }
    if (isNumberName(name, {"on/off", "OnOffBoolean"}))
        return equalsIgnoringCase(text, "on") || equalsIgnoringCase(text, "off") ? "" : what;
    return "";
}

/// A new value of `type` read from `text`. Throws ShellError when the type
/// has no text form or the text is no value of it; KaD's own refusals pass.
void* textValue(KaDataType* type, const std::string& text) {
    // The order of the three checks matters. The number check must come before the conversion,
    // which would quietly accept trailing text, and the type's own check needs the converted
    // value. The caller owns the result and destroys it through the type.
    StringConversion* conversion = type->getStringConversion();
    if (!conversion)
        throw ShellError{std::string("type \"") + typeName(type) + "\" has no text form"};
    if (std::string mistake = numberMistake(type, text); !mistake.empty())
        throw ShellError{mistake};
    void* value = conversion->convertFromString(text.c_str());
    // The refusal is an object the caller must free. `owned` does so after the message has been
    // taken for the ShellError, and the refused value is destroyed first, as nobody else knows of
    // it.
    if (Exception* refusal = type->checkValue(value)) {
        std::unique_ptr<Exception> owned(refusal);
        if (value) type->destroy(value);
        throw ShellError{refusal->getMessage()};
    }
    return value;
}

std::string textOf(KaDataType* type, void* value) {
    if (!type) return "?";
    StringConversion* conversion = type->getStringConversion();
    if (!conversion) return "<" + std::string(typeName(type)) + ">";
    HostText text{conversion->convertToString(value)};
    return text.text ? text.text : "";
}

/// Handle types: their values are nodes, written as the names of instances.
bool isHandleType(KaDataType* type) {
    // The category alone is not enough, because the string type reports 7 as well; the remaining
    // conditions leave only types whose values can be nodes. A null type is no handle type.
    return type && type->getStorageCategory() == 7 && type->canContainKaInterfaces() &&
           !type->isArray() && !type->getStringConversion();
}

KaTransaction* transactionOf(KaInterface* node) {
    // getObject() returns a void pointer, which is read as a KaOperation first and only then taken
    // down to KaTransaction, so the compiler can adjust the address. Null means that the
    // transaction is gone, and the callers test for that.
    void* object = node && !node->isDestroyed() ? node->getObject() : nullptr;
    return object ? static_cast<KaTransaction*>(static_cast<KaOperation*>(object)) : nullptr;
}

// Counts direct children only, so an inner transaction adds one, however many operations it holds
// itself.
int operationCount(KaInterface* node) {
    int n = 0;
    for (KaInterface* c = node->getFirstDown(); c; c = c->getRight()) ++n;
    return n;
}

std::string operations(int n) {
    return std::to_string(n) + (n == 1 ? " operation" : " operations");
}

/// Turns the errors an undo, redo or rollback recorded into one ShellError.
void throwRecorded(KaErrorStatus& status) {
    // The messages are joined with "; " in the order they were recorded. Callers do this last,
    // after printing their result and updating the histories, because it throws when there is
    // anything to tell.
    const int n = status.getNumberOfErrors();
    if (n == 0) return;
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(i ? "; " : "") + status.getMessage(i);
    throw ShellError{text};
}

// The spelling has to match KaD's own: these names are passed to getAccess() and appended to
// "AccessFlags." when a flag is written. Their order is also the order in which 'list props' shows
// them.
const char* const kAccessFlags[] = {"PublicSet", "PublicGet", "PrivateSet", "PrivateGet",
                                    "Init",      "Default",   "Reset",      "Serialize",
                                    "Copy",      "Listener",  "AbortSet"};

/// Writes the property `name` (dotted names reach fields) of a meta-object node.
void metaWrite(KaInterface* node, const char* name, void* value) {
    // The class of a meta-object node is its meta-class, so schema data is written like any other
    // property. The value is passed by address in the form its type stores, such as one byte for
    // an access flag.
    KaClass* cls = node->getDatabaseClass();
    KaInterface* found = cls ? cls->getCompoundProperty(node, name, nullptr) : nullptr;
    if (!found) throw ShellError{std::string("meta-objects have no \"") + name + "\" here"};
    node->set(internal(), static_cast<KaPropInfo*>(found->getObject()), value);
}

// Takes null, so that the result of a lookup can be passed straight in and tested once.
KaPropInfo* descriptorOf(KaInterface* propNode) {
    return propNode ? static_cast<KaPropInfo*>(propNode->getObject()) : nullptr;
}

}  // namespace

// Values of handle types are written as instance names and the rest as plain text. Either way the
// caller gets a value of its own, to be destroyed through the type.
void* Shell::valueFromText(KaDataType* type, const std::string& text) {
    if (!isHandleType(type)) return textValue(type, text);
    // Read before the instance names are searched; it stands for the null handle, and
    // valueToText() prints null the same way.
    if (text == "none") return nullptr;
    KaInterface* node = instance(text);
    // A destroyed instance keeps its name and its node, so the lookup still finds it and this has
    // to be asked separately.
    if (node->isDestroyed()) throw ShellError{"instance '" + text + "' was destroyed"};
    if (Exception* refusal = type->checkValue(node)) {
        std::unique_ptr<Exception> owned(refusal);
        throw ShellError{refusal->getMessage()};
    }
    // Copied through the type so that the caller can destroy the result like any other value
    // without touching the named node.
    return type->copy(node);
}

std::string Shell::valueToText(KaDataType* type, void* value) {
    if (!isHandleType(type)) return textOf(type, value);
    return value ? label(static_cast<KaInterface*>(value)) : "none";
}

// ---- Listening -----------------------------------------------------------------------------

/// A listener that prints every event it hears through the shell.
class EventPrinter final : public KaListener {
public:
    // `subject` is only an address for cmdUnlisten() to compare and is never followed. `what` is
    // printed for class events, where the class is named as 'listen' recorded it.
    EventPrinter(Shell& shell, const void* subject, std::string what)
        : shell_(shell),
          subject_(subject),
          what_(std::move(what)) {}
    bool handleEvent(KaEvent* event) override {
        shell_.printEvent(event, what_);
        return true;
    }
    const void* subject() const { return subject_; }

private:
    Shell& shell_;
    const void* subject_;  // the instance node or the class listened to
    std::string what_;     // what the listener was added for, as the user wrote it
};

void Shell::printEvent(KaEvent* event, const std::string& what) {
    // Runs inside KaD's delivery: nothing here may throw into it.
    try {
        // Builds one line out of the kind of event. A change of width to 5 on the instance box,
        // for example, ends in "box.width = 5".
        std::string text = "event ";
        text += event->getType() ? event->getType() : "?";
        if (auto* set = dynamic_cast<KaPropertySetEvent*>(event)) {
            KaPropInfo* prop = set->getProperty();
            text += " " + label(set->getObject()) + "." +
                    (prop && prop->getName() ? prop->getName() : "?");
            // The type is asked for the object that changed, and without a property it is null,
            // which prints as "?". The new value belongs to the event and is only read here.
            text += " = " +
                    quotedIfNeeded(valueToText(prop ? prop->getDataType(set->getObject()) : nullptr,
                                               set->getNewValue()));
        } else if (auto* child = dynamic_cast<KaChildEvent*>(event)) {
            text += " " + label(event->getSourceInterface()) + " child " + label(child->getChild());
        } else if (auto* created = dynamic_cast<KaClassEvent*>(event)) {
            text += " " + what + " instance " + label(created->getInstance());
        } else {
            // The remaining events, such as a destroy or one declared with 'event', show only the
            // node they came from.
            text += " " + label(event->getSourceInterface());
        }
        say(text);
    } catch (...) {
        // Takes whatever was thrown as one exception object, which must be freed here. The failure
        // is reported but not added to errors_, so it does not make the running command fail.
        std::unique_ptr<Exception> failure(currentFailureAsException());
        report("error", std::string("while printing an event: ") + failure->getMessage());
    }
}

// ---- The session ---------------------------------------------------------------------------

Shell::Shell(std::FILE* out, std::FILE* err)
    : out_(out),
      err_(err),
      startCount_(kaGetInterfaceCount()) {
    // The callback holds a pointer to this shell, so close() has to remove it before the shell
    // goes away.
    warningLog().setCallback([this](const Warning& w) { report("warning", w.text); });
}

// Does nothing if close() was already called.
Shell::~Shell() { close(); }

void Shell::close() {
    if (closed_) return;
    // Set before the work starts, so that a second call, even one made during the teardown,
    // returns at once.
    closed_ = true;
    // Listeners first, so that tearing down prints nothing.
    listeners_.clear();
    // Each step below runs through this object, so one that fails does not stop the others; the
    // first failure is reported at the end.
    FirstFailure failures;
    // Open transactions are committed, so that tearing down is recorded nowhere.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (KaTransaction* t = transactionOf(it->get())) failures.run([&] { t->commit(nullptr); });
    // The innermost transaction is the last entry, so the loop above goes backwards and commits it
    // before the one around it. The references are dropped only after that.
    open_.clear();
    undoable_.clear();
    redoable_.clear();
    for (Named& n : names_) {
        // Only nodes without a parent are destroyed here, since those below go with their subtree.
        // The named reference keeps a node readable even when an earlier step has already
        // destroyed it.
        KaInterface* node = n.node.get();
        if (!node->isDestroyed() && !node->getUp())
            failures.run([&] { node->destroy(internal()); });
    }
    // index_ holds positions in names_, and labels_ is keyed by node address, so the three have to
    // be emptied together.
    names_.clear();
    index_.clear();
    labels_.clear();
    // Subclasses first; a class made in a package the session did not make
    // would outlive the session otherwise.
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it) {
        // A superclass had to exist before its subclass could be defined, so going backwards
        // through the classes meets subclasses first.
        KaInterface* node = it->get();
        if (!node->isDestroyed()) failures.run([&] { node->destroy(internal()); });
    }
    classes_.clear();
    // A second reference to a package node, dropped before the packages themselves are taken down.
    current_.reset();
    for (NodeRef& package : packages_) {
        if (package->isDestroyed()) continue;
        // The classes left in the package go first, then the package. The state is asked again
        // afterwards because destroyClasses() runs in between.
        if (auto* app = static_cast<KaApplication*>(package->getObject()))
            failures.run([&] { app->destroyClasses(nullptr); });
        if (!package->isDestroyed()) failures.run([&] { package->destroy(internal()); });
    }
    packages_.clear();
    // The enumerated types last: no property of the session uses them any more.
    for (KaDataType* type : types_) {
        // Unregistered before it is deleted; the other way round the repository would still offer
        // a type that is gone.
        failures.run([&] { KaTypeRepository::removeType(type); });
        delete type;
    }
    types_.clear();
    // Removed only now, so warnings raised during the teardown are still printed.
    warningLog().setCallback(nullptr);
    if (failures.failed()) {
        try {
            failures.rethrow();
        } catch (...) {
            std::unique_ptr<Exception> failure(currentFailureAsException());
            // Without a source, report() writes "error: ..." and does not blame the last command
            // that ran.
            source_.clear();
            ++errors_;
            report("error", std::string("while ending the session: ") + failure->getMessage());
        }
    }
}

// Flushed line by line, so that the output keeps its order relative to the messages on the error
// stream.
void Shell::say(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Shell::report(const char* kind, const std::string& message) {
    // What was printed so far goes out first, so a message appears after the output that led to
    // it.
    std::fflush(out_);
    std::string where;
    if (!source_.empty()) where = source_ + ":" + std::to_string(line_) + ": ";
    if (std::strcmp(kind, "error") != 0 || source_.empty()) where += std::string(kind) + ": ";
    std::fprintf(err_, "%s%s\n", where.c_str(), message.c_str());
    std::fflush(err_);
}

bool Shell::execute(const std::string& text, const std::string& source, int line) {
    // Set before anything can fail, because report() takes the position from here, also for
    // warnings and event failures that arise while the command runs.
    source_ = source;
    line_ = line;
    try {
        Args words = tokenize(text);
        // A blank line or one with only a remark counts as success.
        if (words.empty()) return true;
        const std::string& name = words[0].text;
        for (const Command* c = kCommands; c->name; ++c) {
            // A quoted word is never a command, so "help" in quotes is reported as unknown.
            if (name == c->name && !words[0].quoted) {
                // Drops the command's own name, so args[0] is its first argument. `name` refers
                // into this list and must not be read after the erase.
                words.erase(words.begin());
                (this->*c->run)(words);
                return true;
            }
        }
        throw ShellError{"unknown command '" + name + "' (try 'help')"};
    } catch (const ShellError& e) {
        // Both handlers count the failure and let the session go on. This one takes the shell's
        // own messages; the next takes anything else, including the exception pointers KaD throws.
        ++errors_;
        report("error", e.message);
    } catch (...) {
        ++errors_;
        std::unique_ptr<Exception> failure(currentFailureAsException());
        report("error", failure->getMessage());
    }
    return false;
}

int Shell::runFile(std::FILE* in, const std::string& source) {
    // The result counts only the errors of this input, while errors_ goes on counting for the
    // whole session.
    const int before = errors_;
    std::string text;
    int line = 0;
    // An int rather than a char, so that EOF differs from every character.
    int c;
    bool more = true;
    while (more && !quit_) {
        text.clear();
        while ((c = std::fgetc(in)) != EOF && c != '\n') text += static_cast<char>(c);
        more = c != EOF;
        // A last line without a line break still runs, but the nothing after a final line break
        // does not count as a line: "a\nb" gives two lines and "a\n" gives one.
        if (!more && text.empty()) break;
        ++line;
        // Removes the carriage return of files with CRLF line ends, which would otherwise stay in
        // the text of a quote left open.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // The answer is ignored on purpose of the loop: a failed command does not stop the input,
        // only 'quit' or the end does.
        execute(text, source, line);
    }
    return errors_ - before;
}

// ---- Lookups -------------------------------------------------------------------------------

KaInterface* Shell::findInstance(const std::string& name) const {
    // index_ gives the position in names_. Entries are only appended until close() empties the
    // list, so a stored position stays right. Instances that were destroyed are found too.
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : names_[found->second].node.get();
}

KaInterface* Shell::instance(const std::string& name) {
    // Throws for an unknown name, so the result is never null. It may still be a destroyed node,
    // which a caller that goes on to use it has to ask about.
    if (KaInterface* node = findInstance(name)) return node;
    throw ShellError{"unknown instance '" + name + "'"};
}

KaApplication* Shell::livePackage() const {
    // The package goes with its node, which a listener or an undo may destroy.
    if (!current_ || current_->isDestroyed()) return nullptr;
    return static_cast<KaApplication*>(current_->getObject());
}

KaApplication* Shell::currentPackage() {
    if (!current_) throw ShellError{"no package yet: define one with 'package NAME'"};
    // current_ can be set and its package gone all the same, hence the two different messages.
    KaApplication* package = livePackage();
    if (!package) throw ShellError{"the current package was destroyed: define or use another one"};
    return package;
}

KaApplication* Shell::findPackage(const std::string& name) {
    // Searches every package the application manager knows, not only those made in this session.
    KaInterface* node = KaApplicationManager::getApplication(name.c_str());
    if (!node || !node->getObject()) throw ShellError{"unknown package '" + name + "'"};
    return static_cast<KaApplication*>(node->getObject());
}

KaClass* Shell::findClass(const std::string& name) {
    // A dotted name is tried as a full name first, a plain one in the current package; if that
    // finds nothing, the global classes are tried. A class of the current package therefore hides
    // a global one with the same name. Having no package is no error here.
    KaInterface* node = nullptr;
    if (name.find('.') != std::string::npos)
        node = KaApplication::getClassFromFullName(name.c_str());
    else if (KaApplication* package = livePackage())
        node = package->getLocalClass(name.c_str());
    if (!node) node = KaApplication::getGlobalClass(name.c_str());
    if (!node || !node->getObject()) throw ShellError{"unknown class '" + name + "'"};
    return static_cast<KaClass*>(node->getObject());
}

std::pair<KaInterface*, KaPropInfo*> Shell::property(const std::string& dotted) {
    // Split at the first dot, since instance names cannot contain one; what follows, further dots
    // included, is the property name. "a", ".x" and "a." are refused.
    const std::size_t dot = dotted.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size())
        throw ShellError{"'" + dotted + "' should be INSTANCE.PROPERTY"};
    KaInterface* node = instance(dotted.substr(0, dot));
    const std::string name = dotted.substr(dot + 1);
    if (node->isDestroyed())
        throw ShellError{"instance '" + dotted.substr(0, dot) + "' was destroyed"};
    KaPropInfo* prop = descriptorOf(node->getProperty(name.c_str(), false));
    if (!prop)
        throw ShellError{"class " + std::string(node->getDatabaseClass()->getName()) +
                         " has no property '" + name + "'"};
    return {node, prop};
}

void Shell::checkNewName(const std::string& name) {
    // Called before anything is created, so a bad name leaves no object behind. A name stays taken
    // after its instance was destroyed, because the list of names keeps it.
    if (!isIdentifier(name)) throw ShellError{"'" + name + "' is not a name (letters, digits, _)"};
    if (findInstance(name)) throw ShellError{"the name '" + name + "' is taken"};
}

void Shell::bind(const std::string& name, NodeRef node) {
    // Room is made first, so the vector need not grow once index_ already holds the new position.
    names_.reserve(names_.size() + 1);
    // The present size is the position the entry will have after the push_back below.
    index_.emplace(name, names_.size());
    // The address has to be read before `node` is moved into the list.
    labels_[node.get()] = name;
    names_.push_back({name, std::move(node)});
}

std::string Shell::label(KaInterface* node) {
    if (!node) return "(none)";
    auto found = labels_.find(node);
    // A name given in the session comes first, then the name being given right now, and finally
    // the class in angle brackets, such as <Shape>, for nodes that have none.
    if (found != labels_.end()) return found->second;
    KaClass* cls = node->getDatabaseClass();
    // An instance being made is announced before 'new' or 'copy' can name it.
    if (!pendingName_.empty() && cls == pendingClass_) return pendingName_;
    return std::string("<") + (cls && cls->getName() ? cls->getName() : "node") + ">";
}

std::string Shell::valueText(KaInterface* node, KaPropInfo* prop, bool quote) {
    // The value is on loan from the node and has to be released to it, which `back` below does
    // even if the conversion to text throws.
    void* value = node->get(external(), prop);
    // The value goes back to the node on every way out.
    struct Back {
        KaInterface* node;
        KaPropInfo* prop;
        void* value;
        ~Back() {
            // A destructor must not throw, so a failing release is caught and dropped here.
            FirstFailure failure;
            failure.run([&] {
                if (value) node->release(external(), prop, value);
            });
        }
    } back{node, prop, value};
    // The text is a copy of its own, finished before `back` returns the value.
    std::string text = valueToText(prop->getDataType(node), value);
    return quote ? quotedIfNeeded(text) : text;
}

// ---- Commands ------------------------------------------------------------------------------

const Shell::Command Shell::kCommands[] = {
    {"help", "help", "list the commands", &Shell::cmdHelp},
    {"echo", "echo TEXT...", "print the text", &Shell::cmdEcho},
    {"package", "package NAME", "define a package and work in it", &Shell::cmdPackage},
    {"use", "use PACKAGE", "work in an existing package", &Shell::cmdUse},
    {"class", "class NAME [: SUPERCLASS] [\"description\"]",
     "define a class in the current package", &Shell::cmdClass},
    {"prop", "prop CLASS.NAME TYPE [= VALUE] [+FLAG|-FLAG]...",
     "add a property: its type by name, its factory value, access flags on or off",
     &Shell::cmdProp},
    {"enum", "enum TYPE NAME...", "define an enumerated type: values written as one of the names",
     &Shell::cmdEnum},
    {"event", "event CLASS.NAME [\"description\"]", "declare an event of a class",
     &Shell::cmdEvent},
    {"send", "send NAME EVENT", "send an event of its class from an instance", &Shell::cmdSend},
    {"new", "new NAME CLASS [in PARENT]", "create an instance and name it", &Shell::cmdNew},
    {"set", "set NAME.PROP VALUE...", "set a property from text (unique prefixes allowed)",
     &Shell::cmdSet},
    {"get", "get NAME.PROP", "print a property", &Shell::cmdGet},
    {"list", "list packages|classes [PACKAGE]|props CLASS|events CLASS|types|names",
     "list what exists", &Shell::cmdList},
    {"tree", "tree NAME [PROP]...", "print the subtree below NAME with the chosen properties",
     &Shell::cmdTree},
    {"listen", "listen NAME.PROP | NAME child | NAME destroy | NAME EVENT | CLASS created",
     "print these events as they happen", &Shell::cmdListen},
    {"unlisten", "unlisten NAME|CLASS", "stop printing the events of NAME or CLASS",
     &Shell::cmdUnlisten},
    {"destroy", "destroy NAME", "destroy an instance and its subtree", &Shell::cmdDestroy},
    {"copy", "copy NEW FROM [in PARENT]", "copy an instance (without children)", &Shell::cmdCopy},
    {"count", "count [all]", "show how many nodes the session added (and how many there are)",
     &Shell::cmdCount},
    {"dot", "dot tree NAME [PROP]... | dot all [PROP]... | dot classes [PACKAGE]   [> FILE]",
     "write a tree or a class hierarchy as Graphviz DOT (and SVG when 'dot' is installed)",
     &Shell::cmdDot},
    {"begin", "begin [LABEL]",
     "open a transaction in the current package's database (inside the open one)",
     &Shell::cmdBegin},
    {"commit", "commit", "close the innermost open transaction, keeping its changes",
     &Shell::cmdCommit},
    {"rollback", "rollback", "close the innermost open transaction, undoing its changes",
     &Shell::cmdRollback},
    {"undo", "undo", "undo the latest committed transaction", &Shell::cmdUndo},
    {"redo", "redo", "redo the latest undone transaction", &Shell::cmdRedo},
    {"quit", "quit", "stop reading commands", &Shell::cmdQuit},
    {nullptr, nullptr, nullptr, nullptr},
};

namespace {
void expectArgs(const std::vector<Token>& args, std::size_t least, std::size_t most,
                const char* usage) {
    // The command's own name is not counted, since execute() has already removed it.
    if (args.size() < least || args.size() > most) throw ShellError{std::string("usage: ") + usage};
}
}  // namespace

void Shell::cmdHelp(const Args& args) {
    expectArgs(args, 0, 0, "help");
    for (const Command* c = kCommands; c->name; ++c) {
        std::string line = "  " + std::string(c->usage);
        say(line);
        say("      " + std::string(c->help));
    }
}

// Without arguments this prints an empty line.
void Shell::cmdEcho(const Args& args) { say(joined(args, 0)); }

void Shell::cmdPackage(const Args& args) {
    expectArgs(args, 1, 1, "package NAME");
    // Constructor arguments travel as untyped pointers, hence the const_cast; the name stays alive
    // in `args` during the call.
    void* ctorArgs[] = {const_cast<char*>(args[0].text.c_str())};
    // adopt() takes over the reference that createObject() returns, whereas share() adds one.
    NodeRef node = NodeRef::adopt(
        SchemaUtil::getClassOfSchemaApp()->createObject(internal(), nullptr, ctorArgs, 1, nullptr));
    // Must come before the move, which leaves `node` empty. packages_ keeps the reference from
    // creation, and current_ holds one of its own.
    current_ = NodeRef::share(node.get());
    packages_.push_back(std::move(node));
}

void Shell::cmdUse(const Args& args) {
    expectArgs(args, 1, 1, "use PACKAGE");
    // The package is not added to packages_, so close() leaves it standing and 'begin' refuses it
    // unless the session made it earlier.
    current_ = NodeRef::share(findPackage(args[0].text)->getInterface());
}

void Shell::cmdClass(const Args& args) {
    const char* usage = "class NAME [: SUPERCLASS] [\"description\"]";
    expectArgs(args, 1, 4, usage);
    KaApplication* package = currentPackage();
    // `next` walks over the optional parts. For `class B : A "text"` it goes from 1 to 3 after the
    // superclass and to 4 after the description.
    std::size_t next = 1;
    KaClass* super = nullptr;
    // A quoted colon is a description, not the mark for a superclass.
    if (args.size() > next && args[next].text == ":" && !args[next].quoted) {
        if (args.size() < next + 2) throw ShellError{std::string("usage: ") + usage};
        super = findClass(args[next + 1].text);
        next += 2;
    }
    const char* description = nullptr;
    if (args.size() > next) description = args[next++].text.c_str();
    // Catches leftovers that the count alone lets through, such as two descriptions without a
    // superclass.
    if (args.size() > next) throw ShellError{std::string("usage: ") + usage};

    void* ctorArgs[] = {package->getInterface(), const_cast<char*>(args[0].text.c_str()),
                        super ? super->getInterface() : nullptr};
    // The superclass is passed only when there is one, so the argument count is 3 or 2.
    NodeRef node = NodeRef::adopt(SchemaUtil::getClassOfSchemaClass()->createObject(
        internal(), nullptr, ctorArgs, super ? 3 : 2, nullptr));
    KaInterface* classNode = node.get();
    // Recorded before the description is written: should that fail, the class exists anyway and
    // close() still has to destroy it. The raw pointer stays usable because the list holds the
    // reference.
    classes_.push_back(std::move(node));
    if (description) {
        // Written through the meta-class, as any host code would.
        auto* prop = descriptorOf(classNode->getProperty("Description", true));
        if (!prop) throw ShellError{"class nodes have no \"Description\" here"};
        classNode->set(internal(), prop, const_cast<char*>(description));
    }
}

void Shell::cmdProp(const Args& args) {
    const char* usage = "prop CLASS.NAME TYPE [= VALUE] [+FLAG|-FLAG]...";
    // There is no upper limit, since any number of flags may follow.
    if (args.size() < 2) throw ShellError{std::string("usage: ") + usage};
    const std::string& dotted = args[0].text;
    // Split at the last dot, because the class may be given by its full name: "pack.Shape.width"
    // is the property width of pack.Shape.
    const std::size_t dot = dotted.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size())
        throw ShellError{"'" + dotted + "' should be CLASS.PROPERTY"};
    KaClass* cls = findClass(dotted.substr(0, dot));
    const std::string name = dotted.substr(dot + 1);
    // The second argument lets type servers answer for names that are not registered.
    KaDataType* type = KaTypeRepository::getType(args[1].text.c_str(), true);
    if (!type) throw ShellError{"unknown type \"" + args[1].text + "\" (see 'list types')"};

    std::size_t next = 2;
    // Optional, and freed on every way out of the command, also when a later word turns out to be
    // wrong.
    std::unique_ptr<OwnedValue> factory;
    // The value is a single word, so text with blanks needs quotes; all words after it are read as
    // flags.
    if (args.size() > next && args[next].text == "=" && !args[next].quoted) {
        if (args.size() < next + 2) throw ShellError{std::string("usage: ") + usage};
        factory = std::make_unique<OwnedValue>(type, valueFromText(type, args[next + 1].text));
        next += 2;
    }
    std::vector<std::pair<const char*, bool>> flags;
    for (; next < args.size(); ++next) {
        const std::string& word = args[next].text;
        if (word.size() < 2 || (word[0] != '+' && word[0] != '-'))
            throw ShellError{"'" + word + "' should be +FLAG or -FLAG"};
        // Points at the entry in kAccessFlags and not at what was typed, so "+publicset" is passed
        // on with KaD's spelling, PublicSet.
        const char* flag = nullptr;
        for (const char* known : kAccessFlags)
            if (equalsIgnoringCase(word.substr(1), known)) flag = known;
        if (!flag) {
            std::string all;
            for (const char* known : kAccessFlags)
                all += std::string(all.empty() ? "" : ", ") + known;
            throw ShellError{"unknown access flag '" + word.substr(1) + "' (flags: " + all + ")"};
        }
        // Kept in the order given and written in that order, so the later one wins when a flag
        // appears twice.
        flags.emplace_back(flag, word[0] == '+');
    }
    // The last check before something is made; everything typed has been read by now, so a mistake
    // in it leaves the class unchanged. KaD's exceptions are thrown as pointers, and execute()
    // takes them in that form.
    if (cls->isReadOnly()) throw new ReadOnlyClassException(cls->getName());

    // The property is made through the "schema.prop" meta-class and set up
    // through its node, as host code does; when that fails, it goes again.
    void* ctorArgs[] = {cls->getInterface(), const_cast<char*>(name.c_str()),
                        const_cast<char*>(args[1].text.c_str())};
    NodeRef propNode = NodeRef::adopt(SchemaUtil::getClassOfSchemaProp()->createObject(
        internal(), nullptr, ctorArgs, 3, nullptr));
    try {
        if (factory) metaWrite(propNode.get(), "FactoryValue", factory->get());
        for (auto& [flag, on] : flags) {
            // One byte, passed by address and needed only during the call.
            std::uint8_t value = on ? 1 : 0;
            metaWrite(propNode.get(), (std::string("AccessFlags.") + flag).c_str(), &value);
        }
    } catch (...) {
        // Catches a failure of the cleanup itself, so that the plain throw below still passes on
        // the first error.
        FirstFailure undo;
        undo.run([&] { propNode->destroy(internal()); });
        throw;
    }
}

void Shell::cmdEnum(const Args& args) {
    if (args.size() < 2) throw ShellError{"usage: enum TYPE NAME..."};
    const std::string& name = args[0].text;
    if (name.empty()) throw ShellError{"an enumerated type needs a name"};
    // Type servers are asked as well, so a new type cannot hide one that a server offers.
    if (KaTypeRepository::getType(name.c_str(), true))
        throw ShellError{"the type \"" + name + "\" exists already"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].text.empty())
            throw ShellError{"the names of an enumerated type cannot be empty"};
        // Compares with the names before this one, ignoring case, so "Red" and "red" cannot both
        // belong to a type.
        for (std::size_t j = 1; j < i; ++j)
            if (equalsIgnoringCase(args[j].text, args[i].text.c_str()))
                throw ShellError{"the name \"" + args[i].text + "\" is given twice"};
    }
    StringVector strings;
    // All names have been checked by now, so a refused command has registered nothing.
    for (std::size_t i = 1; i < args.size(); ++i) strings.addElement(args[i].text.c_str());
    types_.reserve(types_.size() + 1);  // keeping the type cannot fail once it is registered
    void* ctorArgs[] = {const_cast<char*>(name.c_str()), &strings};
    NodeRef typeNode = NodeRef::adopt(
        EnumTypeKaClass::getInstance()->createObject(internal(), nullptr, ctorArgs, 2, nullptr));
    // The repository's node stands for the type; the session unregisters it at the end.
    types_.push_back(static_cast<KaDataType*>(typeNode->getObject()));
}

void Shell::cmdEvent(const Args& args) {
    expectArgs(args, 1, 2, "event CLASS.NAME [\"description\"]");
    const std::string& dotted = args[0].text;
    const std::size_t dot = dotted.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size())
        throw ShellError{"'" + dotted + "' should be CLASS.EVENT"};
    // Here too the last dot splits, so the class may be a full name.
    KaClass* cls = findClass(dotted.substr(0, dot));
    const std::string name = dotted.substr(dot + 1);
    if (!isIdentifier(name))
        throw ShellError{"'" + name + "' is not an event name (letters, digits, _)"};
    if (cls->isReadOnly()) throw new ReadOnlyClassException(cls->getName());
    // The name of the event found is compared once more: only one that equals the new name,
    // ignoring case, blocks it. Any other answer of getEvent() is let through.
    if (KaInterface* taken = cls->getEvent(name.c_str()))
        if (auto* info = static_cast<KaEventInfo*>(taken->getObject());
            info && equalsIgnoringCase(name, info->getName()))
            throw ShellError{"class " + std::string(cls->getName()) + " has an event '" +
                             info->getName() + "' already"};
    // The class owns the descriptor once it has taken it.
    void* ctorArgs[] = {cls->getInterface(), const_cast<char*>(name.c_str())};
    NodeRef eventNode = NodeRef::adopt(SchemaUtil::getClassOfSchemaEvent()->createObject(
        internal(), nullptr, ctorArgs, 2, nullptr));
    // Written on the descriptor directly, and only if it is a runtime event; for another kind the
    // text is dropped without an error.
    if (args.size() == 2) {
        // The meta-class shows the description but does not write it.
        if (auto* info = dynamic_cast<KaRuntimeEventInfo*>(
                static_cast<KaEventInfo*>(eventNode->getObject())))
            info->setEventDataDescription(args[1].text.c_str());
    }
}

KaEventInfo* Shell::findEvent(KaInterface* node, const std::string& name) {
    // Gives null when the class, the event or its descriptor is absent, and leaves it to the
    // callers to word the error.
    KaClass* cls = node->getDatabaseClass();
    KaInterface* found = cls ? cls->getEvent(name.c_str()) : nullptr;
    return found ? static_cast<KaEventInfo*>(found->getObject()) : nullptr;
}

void Shell::cmdSend(const Args& args) {
    expectArgs(args, 2, 2, "send NAME EVENT");
    KaInterface* node = instance(args[0].text);
    if (node->isDestroyed()) throw ShellError{"instance '" + args[0].text + "' was destroyed"};
    KaEventInfo* info = findEvent(node, args[1].text);
    if (!info)
        throw ShellError{"class " + std::string(node->getDatabaseClass()->getName()) +
                         " has no event '" + args[1].text + "'"};
    // Lives on the stack for this one delivery, so a listener must not keep a pointer to it.
    KaEvent event(node, info);
    info->send(external(), node, &event);
}

void Shell::cmdNew(const Args& args) {
    const char* usage = "new NAME CLASS [in PARENT]";
    // Either two words or exactly four with "in" as the third.
    if (args.size() != 2 && !(args.size() == 4 && args[2].text == "in"))
        throw ShellError{std::string("usage: ") + usage};
    checkNewName(args[0].text);
    KaClass* cls = findClass(args[1].text);
    // Looked up before the instance is made, so an unknown parent leaves nothing to clean up.
    KaInterface* parent = args.size() == 4 ? instance(args[3].text) : nullptr;
    // Lends label() the new name while the object is being made, because listeners may print it
    // before bind() has recorded it.
    Pending pending(*this, args[0].text, cls);
    NodeRef made = NodeRef::adopt(cls->createObject(external(), parent));
    if (!made) throw ShellError{"class " + std::string(cls->getName()) + " made no instance"};
    // The name keeps the creation reference; the parent's children hold their own.
    if (parent && made->getUp() != parent) made->addBelow(parent);
    // Comes last, so the name is taken only by an instance that was made and placed. If a step
    // before it throws, `made` gives up its reference and the name stays free.
    bind(args[0].text, std::move(made));
}

void Shell::cmdSet(const Args& args) {
    if (args.size() < 2) throw ShellError{"usage: set NAME.PROP VALUE..."};
    auto [node, prop] = property(args[0].text);
    // Asked for this node, whereas 'list props' has no instance and asks with null.
    KaDataType* type = prop->getDataType(node);
    if (!type) throw ShellError{"property '" + args[0].text + "' has no type"};
    // The words after the property are joined, so `set a.t one two` stores "one two". The value
    // belongs to this command and is destroyed when it ends, also when set() throws.
    OwnedValue value(type, valueFromText(type, joined(args, 1)));
    node->set(external(), prop, value.get());
}

void Shell::cmdGet(const Args& args) {
    expectArgs(args, 1, 1, "get NAME.PROP");
    auto [node, prop] = property(args[0].text);
    // Prints the property's own name, not the text typed for it, and leaves the value unquoted.
    say(label(node) + "." + prop->getName() + " = " + valueText(node, prop, false));
}

void Shell::cmdList(const Args& args) {
    const char* usage = "list packages|classes [PACKAGE]|props CLASS|events CLASS|types|names";
    if (args.empty()) throw ShellError{std::string("usage: ") + usage};
    const std::string& what = args[0].text;
    if (what == "packages") {
        expectArgs(args, 1, 1, usage);
        // The lists in this command are chains of sibling nodes: each starts at the first node and
        // follows getRight() until null.
        for (KaInterface* n = KaApplicationManager::getApplications(); n; n = n->getRight())
            if (auto* app = static_cast<KaApplication*>(n->getObject()))
                say(std::string("  ") + app->getName() +
                    (app == livePackage() ? "  (current)" : ""));
    } else if (what == "classes") {
        expectArgs(args, 1, 2, usage);
        KaApplication* package = args.size() == 2 ? findPackage(args[1].text) : currentPackage();
        for (KaInterface* n = package->getLocalClasses(); n; n = n->getRight()) {
            auto* cls = static_cast<KaClass*>(n->getObject());
            // A node without an object has nothing to show and is passed over.
            if (!cls) continue;
            std::string line = std::string("  ") + cls->getName();
            if (KaClass* super = cls->getSuperClass())
                line += std::string(" : ") + super->getFullName();
            line += "  (" + std::to_string(cls->getNumberOfProperties()) + " properties, " +
                    std::to_string(cls->getInstanceCount()) + " instances)";
            if (const char* d = cls->getDescription(); d && *d) line += "  " + quotedIfNeeded(d);
            say(line);
        }
    } else if (what == "props") {
        expectArgs(args, 2, 2, usage);
        KaClass* cls = findClass(args[1].text);
        for (KaInterface* n = cls->getProperties(); n; n = n->getRight()) {
            // A linked node stands for another one, which holds the descriptor, so the link is
            // followed first. 'list events' does the same.
            KaInterface* target = n->isLinked() && n->getLink() ? n->getLink() : n;
            KaPropInfo* prop = descriptorOf(target);
            if (!prop) continue;
            // No instance is at hand, so the type is asked with null and may come back as null;
            // typeName() then prints "(no type)".
            KaDataType* type = prop->getDataType(nullptr);
            std::string line =
                std::string("  ") + prop->getName() + "  " + quotedIfNeeded(typeName(type));
            // The factory value stays with the property and is only printed, so nothing is
            // released here.
            if (void* factory = prop->getFactoryDefault())
                line += " = " + quotedIfNeeded(valueToText(type, factory));
            std::string on;
            for (const char* flag : kAccessFlags)
                if (prop->getAccess(flag)) on += std::string(on.empty() ? "" : " ") + flag;
            line += "  [" + on + "]";
            // Names the class a property comes from when that is not the class asked for.
            if (KaClass* from = prop->getClass(); from && from != cls)
                line += std::string("  from ") + from->getName();
            say(line);
        }
    } else if (what == "events") {
        expectArgs(args, 2, 2, usage);
        KaClass* cls = findClass(args[1].text);
        for (KaInterface* n = cls->getEvents(); n; n = n->getRight()) {
            KaInterface* target = n->isLinked() && n->getLink() ? n->getLink() : n;
            auto* info = static_cast<KaEventInfo*>(target->getObject());
            if (!info) continue;
            std::string line = std::string("  ") + info->getName();
            if (const char* d = info->getEventDataDescription(); d && *d)
                line += "  " + quotedIfNeeded(d);
            if (KaClass* from = info->getClass(); from && from != cls)
                line += std::string("  from ") + from->getName();
            say(line);
        }
    } else if (what == "types") {
        expectArgs(args, 1, 1, usage);
        std::vector<std::string> names;
        // The enumeration is handed to the caller, who has to delete it.
        std::unique_ptr<Enumeration> types(KaTypeRepository::sDataTypes->elements());
        while (types->hasMoreElements())
            if (auto* type = static_cast<KaDataType*>(types->nextElement()))
                names.push_back(typeName(type));
        // Sorted here, so the listing does not depend on the order of the repository's table.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) say("  " + quotedIfNeeded(n));
    } else if (what == "names") {
        expectArgs(args, 1, 1, usage);
        // Shown in the order the names were given. Destroyed instances stay in the list, which
        // explains why their names are refused for new ones.
        for (Named& n : names_) {
            std::string line = "  " + n.name + "  ";
            if (n.node->isDestroyed()) {
                line += "(destroyed)";
            } else {
                KaClass* cls = n.node->getDatabaseClass();
                line += cls ? cls->getFullName() : "?";
                if (KaInterface* up = n.node->getUp()) line += "  in " + label(up);
            }
            say(line);
        }
    } else {
        throw ShellError{std::string("usage: ") + usage};
    }
}

std::vector<std::pair<std::string, std::string>> Shell::shownValues(
    KaInterface* node, const std::vector<std::string>& props, bool quote) {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const std::string& p : props) {
        // Nodes of different classes meet in one tree, so a property that this node lacks is
        // skipped and is no error.
        KaPropInfo* prop = descriptorOf(node->getProperty(p.c_str(), true));
        if (!prop) continue;  // this node has no such property
        std::string text;
        // A value that cannot be read must not end the whole listing, so the failure is kept to
        // this one entry.
        try {
            text = valueText(node, prop, quote);
        } catch (...) {
            // Held only so that the exception is freed; its message is not shown.
            std::unique_ptr<Exception> failure(currentFailureAsException());
            text = "<unreadable>";
        }
        shown.emplace_back(prop->getName(), std::move(text));
    }
    return shown;
}

std::string Shell::classNameOf(KaInterface* node) {
    KaClass* cls = node->getDatabaseClass();
    return cls && cls->getName() ? cls->getName() : "?";
}

void Shell::printTree(KaInterface* root, const std::vector<std::string>& props) {
    // The walk holds its place, so a listener of the reads may destroy nodes.
    for (auto [entry, depth] : Object(root).subtree()) {
        KaInterface* node = entry.node();
        // Two blanks for each level and two more in front: depth 0 starts after 2 blanks, depth 2
        // after 6.
        std::string line(static_cast<std::size_t>(depth) * 2 + 2, ' ');
        line += label(node) + ": " + classNameOf(node);
        // Values are quoted where needed, so that one with blanks can still be told from the next
        // property.
        for (auto& [name, text] : shownValues(node, props, true)) line += "  " + name + "=" + text;
        say(line);
    }
}

void Shell::cmdTree(const Args& args) {
    if (args.empty()) throw ShellError{"usage: tree NAME [PROP]..."};
    KaInterface* root = instance(args[0].text);
    if (root->isDestroyed()) throw ShellError{"instance '" + args[0].text + "' was destroyed"};
    std::vector<std::string> props;
    for (std::size_t i = 1; i < args.size(); ++i) props.push_back(args[i].text);
    printTree(root, props);
}

void Shell::cmdListen(const Args& args) {
    const char* usage = "listen NAME.PROP | NAME child | NAME destroy | NAME EVENT | CLASS created";
    auto add = [&](KaListenerManagerHost* host, const void* subject, const KaEventSource* source,
                   const KaEventInfo* info, const std::string& what) {
        // The unique_ptr owns the printer from the start, so it is freed if adding it fails. After
        // that listeners_ keeps it, because the host is given only the bare pointer.
        auto printer = std::make_unique<EventPrinter>(*this, subject, what);
        host->addListener(printer.get(), source, info);
        listeners_.push_back(std::move(printer));
    };
    if (args.size() == 1) {
        auto [node, prop] = property(args[0].text);
        // The property itself is the source, so changes to other properties of the node are not
        // printed.
        add(node, node, prop, KaPropInfo::propertyPostSetEvent(), args[0].text);
        return;
    }
    expectArgs(args, 2, 2, usage);
    const std::string& what = args[1].text;
    // Tested before any instance is looked up, because in this form the first word names a class.
    if (what == "created") {
        KaClass* cls = findClass(args[0].text);
        add(cls, cls, cls, KaClass::classInstanceCreatedEvent(), cls->getName());
        return;
    }
    KaInterface* node = instance(args[0].text);
    if (node->isDestroyed()) throw ShellError{"instance '" + args[0].text + "' was destroyed"};
    if (what == "child") {
        // Two printers, since adding and removing a child are separate events. Both carry the same
        // subject, so one 'unlisten' removes them together.
        add(node, node, node, KaInterface::objectChildAddedEvent(), args[0].text);
        add(node, node, node, KaInterface::objectChildRemovedEvent(), args[0].text);
    } else if (what == "destroy") {
        add(node, node, node, KaInterface::objectBeingDestroyedEvent(), args[0].text);
    } else if (KaEventInfo* info = findEvent(node, what)) {
        // Reached for an event declared by the class; the words "child" and "destroy" are taken by
        // the built-in forms above.
        add(node, node, node, info, args[0].text);
    } else {
        throw ShellError{"class " + std::string(node->getDatabaseClass()->getName()) +
                         " has no event '" + what + "' (" + usage + ")"};
    }
}

void Shell::cmdUnlisten(const Args& args) {
    expectArgs(args, 1, 1, "unlisten NAME|CLASS");
    // An instance name wins over a class name. The pointers are turned into plain addresses from
    // the same types as in cmdListen(), which the comparison below relies on.
    const void* subject = findInstance(args[0].text);
    if (!subject) subject = findClass(args[0].text);
    // A printer leaves every list it is in when it is destroyed.
    const std::size_t before = listeners_.size();
    std::erase_if(listeners_,
                  [&](const std::unique_ptr<EventPrinter>& p) { return p->subject() == subject; });
    // An unchanged size means that no printer had this subject, so the name was known but not
    // listened to.
    if (listeners_.size() == before) throw ShellError{"nothing listens to '" + args[0].text + "'"};
}

void Shell::cmdDestroy(const Args& args) {
    expectArgs(args, 1, 1, "destroy NAME");
    KaInterface* node = instance(args[0].text);
    if (node->isDestroyed())
        throw ShellError{"instance '" + args[0].text + "' was destroyed already"};
    // The name stays bound to the dead node, so 'list names' can show it as destroyed and later
    // commands can say what happened to it.
    node->destroy(external());
}

void Shell::cmdCopy(const Args& args) {
    const char* usage = "copy NEW FROM [in PARENT]";
    if (args.size() != 2 && !(args.size() == 4 && args[2].text == "in"))
        throw ShellError{std::string("usage: ") + usage};
    checkNewName(args[0].text);
    KaInterface* from = instance(args[1].text);
    KaInterface* parent = args.size() == 4 ? instance(args[3].text) : nullptr;
    // The copy has the class of its source, so that class goes with the new name while copy()
    // runs.
    Pending pending(*this, args[0].text, from->getDatabaseClass());
    NodeRef made = NodeRef::adopt(from->copy(external(), parent));
    if (!made) throw ShellError{"'" + args[1].text + "' cannot be copied"};
    // Placed below the parent only if copy() has not done so already.
    if (parent && made->getUp() != parent) made->addBelow(parent);
    bind(args[0].text, std::move(made));
}

void Shell::cmdCount(const Args& args) {
    expectArgs(args, 0, 1, "count [all]");
    if (args.size() == 1 && args[0].text != "all") throw ShellError{"usage: count [all]"};
    const int now = kaGetInterfaceCount();
    const int delta = now - startCount_;
    // std::to_string writes a minus but no plus, so the sign is added for zero and above: from 120
    // to 125 nodes it reads "+5", and from 120 to 118 "-2".
    std::string text = "nodes: " + std::string(delta >= 0 ? "+" : "") + std::to_string(delta) +
                       " since the session began";
    if (!args.empty()) text += " (" + std::to_string(now) + " in all)";
    say(text);
}

// ---- Pictures ------------------------------------------------------------------------------

std::string Shell::dotTree(const std::vector<KaInterface*>& roots,
                           const std::vector<std::string>& props) {
    std::string out = "digraph tree {\n  node [shape=box, fontname=\"Helvetica\"];\n";
    // Gives each node a number for its DOT name, and at the same time records which nodes have
    // been written.
    std::unordered_map<KaInterface*, int> ids;
    for (KaInterface* root : roots) {
        if (root->isDestroyed()) continue;
        for (auto [entry, depth] : Object(root).subtree()) {
            KaInterface* node = entry.node();
            // The size has to be read before the node is entered, which makes the first one n0 and
            // the next n1.
            const int id = static_cast<int>(ids.size());
            ids[node] = id;
            std::string text = label(node) + ": " + classNameOf(node);
            // Left unquoted, because dotQuoted() below escapes the label as a whole.
            for (auto& [name, value] : shownValues(node, props, false))
                text += "\n" + name + " = " + value;
            out += "  n" + std::to_string(id) + " [label=" + dotQuoted(text) + "];\n";
            // The edge needs the parent's number, so the parent must have been visited earlier in
            // the walk. The root of a walk gets no edge, even if it has a parent outside the
            // picture.
            if (auto parent = ids.find(node->getUp()); depth > 0 && parent != ids.end())
                out +=
                    "  n" + std::to_string(parent->second) + " -> n" + std::to_string(id) + ";\n";
        }
    }
    return out + "}\n";
}

void Shell::writeDot(const std::string& graph, const std::string& file) {
    if (file.empty()) {
        std::fputs(graph.c_str(), out_);
        std::fflush(out_);
        return;
    }
    {
        // The block ends the stream's life, so the file is closed before Graphviz reads it.
        std::ofstream stream(file, std::ios::binary);
        stream << graph;
        // Also catches a file that could not be opened, since the failed state of the stream
        // remains set.
        if (!stream.flush()) throw ShellError{"cannot write '" + file + "'"};
    }
    std::string svg = file;
    // "a.dot" becomes "a.svg", while a name with another ending only gets ".svg" added. The name
    // must be longer than the ending itself, so something is left in front.
    if (svg.size() > 4 && svg.compare(svg.size() - 4, 4, ".dot") == 0) svg.resize(svg.size() - 4);
    svg += ".svg";
    std::string message = "wrote " + file;
    // Succeeds only if the shell finds a program named dot. Without one the DOT file is still
    // written, and that is no error.
    if (std::system("command -v dot >/dev/null 2>&1") == 0) {
        const std::string command = "dot -Tsvg -o '" + svg + "' '" + file + "'";
        // Both names stand in single quotes in the command, so a file name that contains one gets
        // no picture. The picture's name is made from the file's, so one test covers both.
        if (file.find('\'') == std::string::npos && std::system(command.c_str()) == 0)
            message += " and " + svg;
    }
    say(message);
}

void Shell::cmdDot(const Args& args) {
    const char* usage =
        "dot tree NAME [PROP]... | dot all [PROP]... | dot classes [PACKAGE]   [> FILE]";
    // A copy, because the "> FILE" at the end is cut off before the rest is read.
    Args words = args;
    std::string file;
    // In `dot all width > out.dot` the last two words are removed, leaving "all" and "width". A
    // quoted > is taken as an ordinary word.
    if (words.size() >= 2 && words[words.size() - 2].text == ">" &&
        !words[words.size() - 2].quoted) {
        file = words.back().text;
        words.resize(words.size() - 2);
    }
    if (words.empty()) throw ShellError{std::string("usage: ") + usage};
    if (words[0].text == "tree" && words.size() >= 2) {
        KaInterface* root = instance(words[1].text);
        if (root->isDestroyed()) throw ShellError{"instance '" + words[1].text + "' was destroyed"};
        std::vector<std::string> props;
        for (std::size_t i = 2; i < words.size(); ++i) props.push_back(words[i].text);
        writeDot(dotTree({root}, props), file);
    } else if (words[0].text == "all") {
        // Takes live named nodes without a parent. Named children are reached through their root,
        // so listing them too would draw them twice.
        std::vector<KaInterface*> roots;
        for (Named& n : names_)
            if (!n.node->isDestroyed() && !n.node->getUp()) roots.push_back(n.node.get());
        std::vector<std::string> props;
        for (std::size_t i = 1; i < words.size(); ++i) props.push_back(words[i].text);
        writeDot(dotTree(roots, props), file);
    } else if (words[0].text == "classes" && words.size() <= 2) {
        KaApplication* package = words.size() == 2 ? findPackage(words[1].text) : currentPackage();
        std::vector<KaClass*> classes;
        for (KaInterface* n = package->getLocalClasses(); n; n = n->getRight())
            if (auto* cls = static_cast<KaClass*>(n->getObject())) classes.push_back(cls);
        writeDot(dotClassHierarchy(classes), file);
    } else {
        throw ShellError{std::string("usage: ") + usage};
    }
}

// ---- Transactions --------------------------------------------------------------------------

std::string Shell::transactionName(KaInterface* node) {
    KaTransaction* t = transactionOf(node);
    const char* name = t ? t->getName() : nullptr;
    // An empty name counts as none, and a label with blanks is put in quotes.
    return name && *name ? std::string("transaction ") + quotedIfNeeded(name)
                         : std::string("transaction");
}

void Shell::cmdBegin(const Args& args) {
    expectArgs(args, 0, 1, "begin [LABEL]");
    KaApplication* package = currentPackage();
    // The built-in packages' database holds the nodes of packages and classes;
    // undoing their creation there is not something KaD can do safely yet.
    if (std::none_of(packages_.begin(), packages_.end(), [&](const NodeRef& n) {
            return !n->isDestroyed() && n->getObject() == package;
        }))
        throw ShellError{"transactions are kept only in the packages this session made"};
    // Each condition below is checked before the transaction opens, so a refusal leaves nothing
    // open.
    KaDatabase* db = package->getDefaultDatabase();
    if (!db) throw ShellError{"the current package has no database"};
    if (!db->isTransactionLog()) throw ShellError{"the database keeps no transactions"};
    // Kept for comparison: only if the current transaction differs afterwards was a new one really
    // opened.
    KaTransaction* before = db->getCurrentTransaction();
    db->beginTransaction();
    KaTransaction* t = db->getCurrentTransaction();
    if (!t || t == before) throw ShellError{"no transaction was opened"};
    // The session takes a reference of its own, since it needs the node after the commit for undo
    // and redo.
    NodeRef node = NodeRef::share(t->getInterface());
    t->setInversePersistence(true);  // record old values, so that undo can restore them
    if (!args.empty()) t->setName(args[0].text.c_str());
    // open_ is a stack: the innermost transaction is the last entry, and 'commit' and 'rollback'
    // take it from there.
    open_.push_back(std::move(node));
}

void Shell::cmdCommit(const Args& args) {
    expectArgs(args, 0, 0, "commit");
    if (open_.empty()) throw ShellError{"no transaction is open"};
    NodeRef node = std::move(open_.back());
    // Taken off the stack before the commit, so a transaction that is gone or fails to close does
    // not block those around it.
    open_.pop_back();
    KaTransaction* t = transactionOf(node.get());
    if (!t) throw ShellError{"the transaction is gone"};
    const std::string name = transactionName(node.get());
    KaErrorStatus status;
    t->commit(&status);
    say("committed " + name + ": " + operations(operationCount(node.get())));
    // An inner transaction becomes an operation of the outer one; only the
    // outermost ones are undone on their own.
    if (open_.empty()) {
        undoable_.push_back(std::move(node));
        // A new change ends the redo history, because what was undone before it no longer fits the
        // present state.
        redoable_.clear();
    }
    // Comes last, so recorded errors are told without keeping the transaction out of the undo
    // history.
    throwRecorded(status);
}

void Shell::cmdRollback(const Args& args) {
    expectArgs(args, 0, 0, "rollback");
    if (open_.empty()) throw ShellError{"no transaction is open"};
    NodeRef node = std::move(open_.back());
    open_.pop_back();
    KaTransaction* t = transactionOf(node.get());
    if (!t) throw ShellError{"the transaction is gone"};
    const std::string name = transactionName(node.get());
    // Name and count are read before the rollback, so the message tells how much there was to
    // undo. Unlike a commit, a rollback adds nothing to the histories.
    const int count = operationCount(node.get());
    KaErrorStatus status;
    t->rollback(&status);
    say("rolled back " + name + ": " + operations(count));
    throwRecorded(status);
}

// Undo and redo move the newest transaction of one history to the other.
void Shell::stepHistory(const Args& args, bool undo) {
    const char* verb = undo ? "undo" : "redo";
    expectArgs(args, 0, 0, verb);
    // The histories hold only outermost transactions, and stepping through them in the middle of
    // an open one would mix the two.
    if (!open_.empty()) throw ShellError{"commit or roll back the open transaction first"};
    // The same code serves both directions. After committing A and then B, undo takes B from
    // undoable_ and puts it on redoable_; redo takes it back, so the latest one is always first in
    // line.
    std::vector<NodeRef>& from = undo ? undoable_ : redoable_;
    std::vector<NodeRef>& to = undo ? redoable_ : undoable_;
    if (from.empty()) throw ShellError{std::string("nothing to ") + verb};
    NodeRef node = std::move(from.back());
    from.pop_back();
    KaTransaction* t = transactionOf(node.get());
    if (!t) throw ShellError{"the transaction is gone"};
    KaErrorStatus status;
    if (undo)
        t->undo(&status);
    else
        t->redo(&status);
    say(std::string(undo ? "undone " : "redone ") + transactionName(node.get()) + ": " +
        operations(operationCount(node.get())));
    // Moved even when some steps recorded errors, so that the opposite command can still reach the
    // transaction; the errors are thrown after that.
    to.push_back(std::move(node));
    throwRecorded(status);
}

void Shell::cmdUndo(const Args& args) { stepHistory(args, true); }

void Shell::cmdRedo(const Args& args) { stepHistory(args, false); }

void Shell::cmdQuit(const Args& args) {
    expectArgs(args, 0, 0, "quit");
    // runFile() looks at this before it reads the next line, so the rest of the input is left
    // unread.
    quit_ = true;
}

}  // namespace kadsh
